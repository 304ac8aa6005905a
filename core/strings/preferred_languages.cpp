/*
 * Turns the locale environment variables into language identifiers: each raw value is cleaned by
 * languageIdentifier, and empty results are dropped while duplicates stay.
 */
#include "strings/preferred_languages.h"

#include <algorithm>
#include <cstdlib>

std::string languageIdentifier(const std::string& posixName) {
    std::string name = posixName.substr(0, posixName.find_first_of(".@"));
    // Tested after the cut, so "C.UTF-8" counts as English too.
    if (name == "C" || name == "POSIX") return "en";
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    const auto add = [&](const std::string& posixName) {
        if (std::string id = languageIdentifier(posixName); !id.empty()) languages.push_back(std::move(id));
    };

    if (const char* list = std::getenv("LANGUAGE")) {
        const std::string text(list);
        size_t begin = 0;
        while (begin <= text.size()) {
            // The last entry has no colon: npos is clamped to the size, so begin lands one past it
            // and the loop stops.
            const size_t end = std::min(text.find(':', begin), text.size());
            add(text.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable)) add(value);
    }
    return languages;
}
