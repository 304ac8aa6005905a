#pragma once

#include <cmath>
#include <cstdint>

// One float sample as a 24-bit integer: full scale +-1.0 maps to +-2^23, rounded to the nearest step and
// held inside the 24-bit range. libsndfile's own float conversion wraps values above full scale into
// loud clicks of the opposite sign; NaN would be undefined in a cast.
inline int32_t pcm24(float sample) {
    constexpr double scale = 8388608.0;
    if (std::isnan(sample)) return 0;
    const double scaled = std::round(static_cast<double>(sample) * scale);
    if (scaled >= scale - 1) return 8388607;
    if (scaled <= -scale) return -8388608;
    return static_cast<int32_t>(scaled);
}
