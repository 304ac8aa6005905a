#include "dsp/master.h"

#include <algorithm>

namespace DSP {
namespace {

// Int(seconds * sampleRate) as a count; a rate that is not a positive number gives no ramp.
size_t rampFrames(double seconds, double sampleRate) {
    const double frames = seconds * sampleRate;
    return frames >= 1 && frames < 1e15 ? static_cast<size_t>(frames) : 0;
}

} // namespace

FadeRamps fadeRamps(size_t frames, double sampleRate) {
    const size_t half = frames / 2;
    return {std::min(half, rampFrames(0.005, sampleRate)), std::min(half, rampFrames(0.03, sampleRate))};
}

void fadeIn(ChannelBuffer& channels, size_t ramp) {
    for (auto& channel : channels)
        for (size_t j = 0; j < std::min(ramp, channel.size()); ++j)
            channel[j] *= static_cast<float>(j) / static_cast<float>(ramp);
}

void fadeOut(ChannelBuffer& channels, size_t frames, size_t ramp) {
    for (auto& channel : channels)
        for (size_t j = 0; j < ramp; ++j) {
            // A channel shorter than the song takes the part of the ramp that it has.
            const size_t i = frames - 1 - j;
            if (i < channel.size()) channel[i] *= static_cast<float>(j) / static_cast<float>(ramp);
        }
}

void fade(ChannelBuffer& channels, double sampleRate) {
    if (channels.empty() || channels[0].empty()) return;
    const size_t frames = channels[0].size();
    const FadeRamps ramps = fadeRamps(frames, sampleRate);
    fadeIn(channels, ramps.in);
    fadeOut(channels, frames, ramps.out);
}

} // namespace DSP
