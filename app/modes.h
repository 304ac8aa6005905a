#pragma once

#include <string>

// The diagnostic modes. Each prints its lines on standard output and returns the process's exit status.

// Splits a take into songs by silence and by the title marks of "--titles", and prints them.
int runAnalyzeMode(const std::string& file);

// What a line without any mode prints until the window exists.
int runUsage();
