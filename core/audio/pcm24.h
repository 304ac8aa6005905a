#pragma once

#include <algorithm>
#include <cstdint>

// One float sample as a 24-bit integer: full scale +-1.0 maps to +-2^23, rounded to the nearest step (half
// away from zero) and held inside the 24-bit range. libsndfile's own float conversion wraps values above
// full scale into loud clicks of the opposite sign; NaN would be undefined in a cast.
//
// Worked in float, four samples to a vector instruction, and exact: times 2^23 is exact, holding before
// rounding reaches the same ends, and a float less its whole part is exact. The export's conversion loop
// vectorises only where the compiler may assume that no code looks at floating-point exception flags
// (-fno-trapping-math); elsewhere the result is the same, only slower.
inline int32_t pcm24(float sample) {
    const float scaled = sample * 8388608.0f;
    const float held = sample == sample ? std::clamp(scaled, -8388608.0f, 8388607.0f) : 0.0f;
    const auto whole = static_cast<int32_t>(held);
    const float rest = held - static_cast<float>(whole);
    return whole + (rest >= 0.5f ? 1 : 0) - (rest <= -0.5f ? 1 : 0);
}
