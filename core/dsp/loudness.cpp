#include "dsp/loudness.h"

#include "dsp/loudness_gating.h"
#include "dsp/two_section_filter.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace {

using namespace LoudnessGating;

double lufsOf(double meanSquare) {
    return -0.691 + 10 * std::log10(std::max(1e-20, meanSquare));
}

// Frames [begin, begin + count) of a channel that it really has: a channel shorter than channel 0 is
// never read past its end.
size_t available(const std::vector<float>& channel, size_t begin, size_t count) {
    return channel.size() > begin ? std::min(count, channel.size() - begin) : 0;
}

// A buffer shorter than one block: the mean square of the whole weighted buffer, no gating.
double ungated(const ChannelBuffer& channels, double sampleRate) {
    if (channels.empty()) return nothingToMeasure;
    const size_t frames = channels[0].size();
    const TwoSectionFilter weighting = kWeighting(sampleRate);
    std::vector<float> weighted(frames);
    double sum = 0;
    for (const auto& channel : channels) {
        const size_t n = available(channel, 0, frames);
        if (n == 0) continue;
        TwoSectionFilter::State state;
        weighting.run(state, channel.data(), weighted.data(), n);
        sum += sumOfSquares(weighted.data(), n) / static_cast<float>(n);
    }
    return sum > 1e-12 ? -0.691 + 10 * std::log10(sum) : nothingToMeasure;
}

// Adds each 100 ms sub-block's single-precision sum of squares of the weighted channels to energy[s].
// Channels go through the filter in pairs, a sub-block at a time into scratch buffers, so no weighted
// copy of a whole channel is ever made.
void addSubBlockEnergies(const ChannelBuffer& channels, const TwoSectionFilter& weighting, size_t hop,
                         std::vector<double>& energy) {
    std::vector<float> scratchA(hop), scratchB(hop);
    for (size_t c = 0; c < channels.size(); c += 2) {
        const auto& a = channels[c];
        const auto* b = c + 1 < channels.size() ? &channels[c + 1] : nullptr;
        TwoSectionFilter::State stateA, stateB;
        for (size_t s = 0; s < energy.size(); ++s) {
            const size_t begin = s * hop;
            const size_t nA = available(a, begin, hop);
            const size_t nB = b ? available(*b, begin, hop) : 0;
            const size_t both = std::min(nA, nB);
            if (both > 0)
                weighting.runPair(stateA, stateB, a.data() + begin, b->data() + begin, scratchA.data(),
                                  scratchB.data(), both);
            if (nA > both) weighting.run(stateA, a.data() + begin + both, scratchA.data() + both, nA - both);
            if (nB > both) weighting.run(stateB, b->data() + begin + both, scratchB.data() + both, nB - both);
            energy[s] += sumOfSquares(scratchA.data(), nA);
            if (b) energy[s] += sumOfSquares(scratchB.data(), nB);
        }
    }
}

} // namespace

namespace LoudnessGating {

bool measurableRate(double sampleRate) {
    return std::isfinite(sampleRate) && sampleRate >= 10;
}

size_t subBlockFrames(double sampleRate) {
    return static_cast<size_t>(0.1 * sampleRate);
}

size_t shortestGated(double sampleRate) {
    return static_cast<size_t>(0.4 * sampleRate);
}

TwoSectionFilter kWeighting(double sampleRate) {
    return {kShelf(sampleRate), kHighpass(sampleRate)};
}

double gatedLoudness(const std::vector<double>& energy, size_t hop) {
    // 400 ms blocks with 75 % overlap: four consecutive sub-blocks, one block every 100 ms.
    std::vector<double> blocks;
    blocks.reserve(energy.size());
    for (size_t j = 3; j < energy.size(); ++j)
        blocks.push_back((energy[j - 3] + energy[j - 2] + energy[j - 1] + energy[j]) /
                         static_cast<double>(4 * hop));

    auto meanAbove = [&](double gate, size_t& kept) {
        double sum = 0;
        kept = 0;
        for (const double z : blocks) {
            if (lufsOf(z) > gate) {
                sum += z;
                ++kept;
            }
        }
        return kept > 0 ? sum / static_cast<double>(kept) : 0.0;
    };

    size_t kept = 0;
    const double absolutelyGated = meanAbove(-70, kept);
    if (kept == 0) return nothingToMeasure;
    // The relative gate applies to the absolutely gated blocks: a block must clear both thresholds.
    const double relativeGate = std::max(-70.0, lufsOf(absolutelyGated) - 10);
    const double gated = meanAbove(relativeGate, kept);
    if (kept == 0) return nothingToMeasure;
    return lufsOf(gated);
}

} // namespace LoudnessGating

double loudness(const ChannelBuffer& channels, double sampleRate) {
    if (channels.empty() || channels[0].empty()) return nothingToMeasure;
    // A rate that gives 100 ms sub-blocks of no frames would divide by zero below.
    if (!measurableRate(sampleRate)) return nothingToMeasure;
    const size_t frames = channels[0].size();
    if (frames < shortestGated(sampleRate)) return ungated(channels, sampleRate);

    const size_t hop = subBlockFrames(sampleRate);
    // The frames after the last whole sub-block are not measured.
    std::vector<double> energy(frames / hop);
    addSubBlockEnergies(channels, kWeighting(sampleRate), hop, energy);
    return gatedLoudness(energy, hop);
}

} // namespace DSP
