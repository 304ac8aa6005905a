#pragma once

#include "dsp/segment.h"
#include "nowplaying/title_mark.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// The songs of a take as the analysis finds them: split at pauses, then at title changes, each with the
// mark whose title covers most of it (none: no mark overlaps it).
struct TakeSongs {
    std::vector<DSP::Segment> segments;
    std::vector<std::optional<TitleMark>> names;
    int64_t frames = 0;
    double sampleRate = 0;
    bool heldSound = false; // above the silence threshold somewhere, in a song or too short for one
};

// Nothing when the take cannot be read. Any thread.
std::optional<TakeSongs> findSongs(const std::filesystem::path& take, const std::vector<TitleMark>& marks);
