#pragma once

#include <optional>
#include <string>

// The diagnostic modes that need the core alone. Each prints its lines on standard output and returns the
// process's exit status.

// Runs the built-in self-test with its files in `dir`, or in a private temporary folder.
int runSelfTestMode(const std::optional<std::string>& dir);

// Prints the integrated loudness and true peak of an audio file; 2 when it cannot be read.
int runMeasureMode(const std::string& file);

// Splits a take into songs by silence and by the title marks of "--titles", and prints them.
int runAnalyzeMode(const std::string& file);

// Prints the desktop entry texts (the capture permission text, the display name) in a language.
int runInfoPlistStringsMode(const std::string& languageCode);

// Prints every text of the string table, one line per key and language.
int runDumpStringsMode();
