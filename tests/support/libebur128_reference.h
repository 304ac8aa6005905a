#pragma once

// libebur128 as an independent reference for integrated loudness; tests only.

#include "dsp/channel_buffer.h"

#include <ebur128.h>
#include <memory>
#include <vector>

// Integrated loudness of planar channels of equal length by libebur128, every channel weighted 1.
inline double libebur128Loudness(const ChannelBuffer& channels, double sampleRate) {
    const size_t frames = channels[0].size();
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
        ebur128_init(static_cast<unsigned>(channels.size()), static_cast<unsigned long>(sampleRate),
                     EBUR128_MODE_I),
        [](ebur128_state* state) { ebur128_destroy(&state); });
    // libebur128 would weigh a fourth or fifth channel as surround.
    for (unsigned c = 0; c < channels.size(); ++c) ebur128_set_channel(meter.get(), c, EBUR128_LEFT);
    // Fed in pieces, so long programmes need no interleaved copy of their whole length.
    constexpr size_t chunk = 65536;
    std::vector<float> interleaved(chunk * channels.size());
    for (size_t begin = 0; begin < frames; begin += chunk) {
        const size_t n = std::min(chunk, frames - begin);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < channels.size(); ++c)
                interleaved[i * channels.size() + c] = channels[c][begin + i];
        ebur128_add_frames_float(meter.get(), interleaved.data(), n);
    }
    double lufs = 0;
    ebur128_loudness_global(meter.get(), &lufs);
    return lufs;
}
