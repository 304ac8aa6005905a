#pragma once

#include "dsp/segment.h"

#include <cstdint>
#include <vector>

namespace DSP {

// Finds the songs of a take from its block peaks: loud runs with short pauses bridged, runs shorter
// than minSong dropped (isolated) or joined to their nearest neighbour, then frame ranges with 30 ms
// of lead-in and 250 ms of tail, cut at the middle of each pause. minGap and minSong are seconds.
std::vector<Segment> split(const std::vector<float>& blockPeaks, int blockFrames, double sampleRate,
                           int64_t totalFrames, double thresholdDB, double minGap, double minSong);

} // namespace DSP
