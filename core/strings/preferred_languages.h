#pragma once

#include <string>
#include <vector>

// The user's preferred languages as language identifiers ("zh-TW", "de-DE"), most preferred first:
// the entries of LANGUAGE (colon-separated), then LC_ALL, LC_MESSAGES and LANG. A POSIX locale name loses
// its codeset and modifier and gets a hyphen between language and region; "C" and "POSIX" mean English.
// Unset and empty variables contribute nothing.
std::vector<std::string> preferredLanguages();

// One POSIX locale name ("zh_TW.UTF-8", "sr_RS@latin", "C") as a language identifier.
std::string languageIdentifier(const std::string& posixName);
