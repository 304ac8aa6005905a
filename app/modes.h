#pragma once

#include <string>

// The diagnostic modes. Each prints its lines on standard output and returns the process's exit status.

// Splits a take into songs by silence and by the title marks of "--titles", and prints them.
int runAnalyzeMode(const std::string& file);

// Asks the desktop once what is now playing and prints it; 1 when nothing is.
int runNowPlayingMode();

// Records what the computer plays for some seconds through the capture engine and prints its levels.
int runTapTestMode();

// What a line without any mode prints until the window exists.
int runUsage();
