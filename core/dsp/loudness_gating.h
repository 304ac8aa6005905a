#pragma once

#include "dsp/two_section_filter.h"

#include <cstddef>
#include <vector>

// What the whole-buffer and the piece-by-piece loudness share, so that both give the same number.
namespace DSP::LoudnessGating {

// A rate below 10 Hz (or not a number) cannot hold a 100 ms sub-block.
bool measurableRate(double sampleRate);

// Frames in a 100 ms sub-block, and in the shortest buffer that is gated (one 400 ms block).
size_t subBlockFrames(double sampleRate);
size_t shortestGated(double sampleRate);

// The K-weighting: the high shelf, then the high-pass.
TwoSectionFilter kWeighting(double sampleRate);

// Integrated loudness from the sums of squares of the weighted channels per 100 ms sub-block: 400 ms
// blocks with 75 % overlap, the absolute gate at -70 LUFS, then the relative gate 10 LU below the
// absolutely gated mean. nothingToMeasure when no block clears both gates.
double gatedLoudness(const std::vector<double>& subBlockEnergies, size_t hop);

} // namespace DSP::LoudnessGating
