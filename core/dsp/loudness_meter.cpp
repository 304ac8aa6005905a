/*
 * Turns audio pieces of any length into one energy per 100 ms sub-block, summed over the channels,
 * which loudness() then gates. The opening frames are also kept unfiltered, since a recording too
 * short for gating is measured from those instead. Asking for the result changes no state, so more
 * audio can follow it.
 */
#include "dsp/loudness_meter.h"

#include "dsp/loudness.h"
#include "dsp/loudness_gating.h"
#include "dsp/vector_ops.h"

#include <algorithm>

namespace DSP {

using namespace LoudnessGating;

// With an unmeasurable rate hop_ is 0 and 48000 merely gives weighting_ a valid rate, as add()
// then returns before filtering.
LoudnessMeter::LoudnessMeter(size_t channels, double sampleRate)
    : sampleRate_(sampleRate), measurable_(measurableRate(sampleRate)),
      hop_(measurable_ ? subBlockFrames(sampleRate) : 0),
      shortestGated_(measurable_ ? LoudnessGating::shortestGated(sampleRate) : 0),
      weighting_(kWeighting(measurable_ ? sampleRate : 48000)), states_(channels),
      weighted_(channels, std::vector<float>(hop_)), head_(channels) {}

void LoudnessMeter::add(const float* const* channels, size_t frames) {
    if (!measurable_ || states_.empty()) return;
    if (frames_ < shortestGated_) {
        const size_t kept = std::min(frames, shortestGated_ - frames_);
        for (size_t c = 0; c < head_.size(); ++c)
            head_[c].insert(head_[c].end(), channels[c], channels[c] + kept);
    } else if (!head_[0].empty()) {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        for (auto& channel : head_) std::vector<float>().swap(channel);
    }
    frames_ += frames;

    for (size_t done = 0; done < frames;) {
        // A piece is cut where the sub-block fills up: with hop_ 4800, filled_ 4000 and 2000 new
        // frames, the rounds take 800 and then 1200.
        const size_t n = std::min(frames - done, hop_ - filled_);
        for (size_t c = 0; c < states_.size(); c += 2) {
            if (c + 1 < states_.size())
                weighting_.runPair(states_[c], states_[c + 1], channels[c] + done, channels[c + 1] + done,
                                   weighted_[c].data() + filled_, weighted_[c + 1].data() + filled_, n);
            else
                weighting_.run(states_[c], channels[c] + done, weighted_[c].data() + filled_, n);
        }
        filled_ += n;
        done += n;
        if (filled_ == hop_) {
            double energy = 0;
            for (const auto& channel : weighted_) energy += sumOfSquares(channel.data(), hop_);
            energies_.push_back(energy);
            filled_ = 0;
        }
    }
}

double LoudnessMeter::loudness() const {
    if (!measurable_ || states_.empty() || frames_ == 0) return nothingToMeasure;
    // Below this length head_ still holds every frame added.
    if (frames_ < shortestGated_) return DSP::loudness(head_, sampleRate_);
    return gatedLoudness(energies_, hop_);
}

} // namespace DSP
