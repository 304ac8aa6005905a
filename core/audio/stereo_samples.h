#pragma once

#include <cstddef>

namespace AudioIO {

// The two channels every read gives, from `count` interleaved frames of `channels` samples: the first two
// channels of a wider file, a mono file's samples twice.
inline void splitStereo(const float* interleaved, int channels, size_t count, float* left, float* right) {
    if (channels == 2) {
        for (size_t i = 0; i < count; ++i) {
            left[i] = interleaved[2 * i];
            right[i] = interleaved[2 * i + 1];
        }
        return;
    }
    const auto stride = static_cast<size_t>(channels);
    const size_t second = channels >= 2 ? 1 : 0;
    for (size_t i = 0; i < count; ++i) {
        left[i] = interleaved[i * stride];
        right[i] = interleaved[i * stride + second];
    }
}

} // namespace AudioIO
