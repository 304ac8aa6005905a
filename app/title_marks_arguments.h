#pragma once

#include "nowplaying/title_mark.h"

#include <string>
#include <vector>

// The marks of "--titles MARKS [--titles-origin SECONDS]" on the command line, for the modes that name
// the songs of a take from a file.

// At the take's sample rate; none without "--titles" or when the file gives none.
std::vector<TitleMark> titleMarksFromArguments(double sampleRate);

// At the sample rate of the take file; none when it cannot be read either.
std::vector<TitleMark> titleMarksForTake(const std::string& take);
