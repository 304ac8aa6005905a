#pragma once

#include "dsp/channel_buffer.h"
#include "dsp/two_section_filter.h"

#include <cstddef>
#include <vector>

namespace DSP {

// Integrated loudness of audio that arrives a piece at a time, however it is cut: the K-weighting's
// state runs on from one piece to the next, 100 ms sub-blocks are summed as they complete, and the
// gating happens when the result is asked for. The result is the very number loudness() gives for the
// whole buffer. Memory: one sub-block per channel, the first 400 ms (a shorter recording is measured
// ungated), and 8 bytes per 100 ms for the gating (about 0.3 MB per hour).
class LoudnessMeter {
  public:
    LoudnessMeter(size_t channels, double sampleRate);

    // Adds `frames` frames: channels[c] points at the samples of channel c.
    void add(const float* const* channels, size_t frames);

    // Integrated loudness in LUFS of everything added so far; nothingToMeasure as loudness() has it.
    double loudness() const;

  private:
    double sampleRate_;
    bool measurable_;
    size_t hop_;           // frames in 100 ms
    size_t shortestGated_; // frames in 400 ms
    size_t frames_ = 0;    // added so far
    TwoSectionFilter weighting_;
    std::vector<TwoSectionFilter::State> states_;
    std::vector<std::vector<float>> weighted_; // the current sub-block, per channel
    size_t filled_ = 0;                        // frames of the current sub-block weighted so far
    std::vector<double> energies_;             // sum of squares per whole sub-block, all channels
    ChannelBuffer head_;                       // the first 400 ms, until there is more
};

} // namespace DSP
