#pragma once

#include <algorithm>
#include <cstdint>

// One float sample as a 24-bit integer: full scale +-1.0 maps to +-2^23, rounded to the nearest step (half
// away from zero) and held inside the 24-bit range. libsndfile's own float conversion wraps values above
// full scale into loud clicks of the opposite sign; NaN would be undefined in a cast. Written without
// branches or library calls, so that the export's conversion loop runs in vector instructions: every
// float times 2^23, plus or minus a half, is exact in a double, and the cast truncates.
inline int32_t pcm24(float sample) {
    const double scaled = static_cast<double>(sample) * 8388608.0;
    const double rounded = scaled + (scaled < 0 ? -0.5 : 0.5);
    const double held = sample == sample ? std::clamp(rounded, -8388608.0, 8388607.0) : 0.0;
    return static_cast<int32_t>(held);
}
