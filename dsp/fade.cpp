#include "dsp/master.h"

#include <algorithm>

namespace DSP {
namespace {

// Int(seconds * fs) as a count; a rate that is not a positive number gives no ramp.
size_t rampFrames(double seconds, double fs) {
    const double frames = seconds * fs;
    return frames >= 1 && frames < 1e15 ? static_cast<size_t>(frames) : 0;
}

} // namespace

void fade(ChannelBuffer& channels, double fs) {
    if (channels.empty() || channels[0].empty()) return;
    const size_t frames = channels[0].size();
    const size_t half = frames / 2;
    const size_t nIn = std::min(half, rampFrames(0.005, fs));
    const size_t nOut = std::min(half, rampFrames(0.03, fs));
    for (auto& channel : channels) {
        // A channel shorter than channel 0 takes the part of each ramp that it has.
        const size_t n = std::min(frames, channel.size());
        for (size_t j = 0; j < std::min(nIn, n); ++j)
            channel[j] *= static_cast<float>(j) / static_cast<float>(nIn);
        for (size_t j = 0; j < nOut; ++j) {
            const size_t i = frames - 1 - j;
            if (i < n) channel[i] *= static_cast<float>(j) / static_cast<float>(nOut);
        }
    }
}

} // namespace DSP
