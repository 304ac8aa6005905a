#pragma once

#include <optional>
#include <string>

// The diagnostic modes. Each prints its lines on standard output and returns the process's exit status.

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

// Analyses a take into songs with a session, named by the title marks of "--titles", and exports them
// into the folder of this minute in `folder`, else in the temporary folder; 2 when no song was found, 3
// when the export did not finish.
int runExportRunMode(const std::string& file, const std::optional<std::string>& folder);

// Writes, reads back and deletes a test file in the export base folder.
int runExportTestMode();

// Asks the desktop once what is now playing and prints it; 1 when nothing is.
int runNowPlayingMode();

// Records what the computer plays for some seconds through the capture engine and prints its levels.
int runTapTestMode();
