#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace DSP {

// One second-order filter section with a0 divided out. K-weighting and the tone filters share it.
struct Biquad {
    double b0, b1, b2, a1, a2;
};

// One step of the section in transposed direct form II. The state stays in double even though the
// samples around it are float, so long low-frequency sections keep their precision. `Value` is double, or a
// vector of doubles that steps several channels at once with the very same operations in each lane.
template <typename Value>
inline Value biquadStep(const Biquad& q, std::type_identity_t<Value> x, Value& s1, Value& s2) {
    const Value y = q.b0 * x + s1;
    s1 = q.b1 * x - q.a1 * y + s2;
    s2 = q.b2 * x - q.a2 * y;
    return y;
}

// Runs the section over a channel in place, from a zero state; every output is rounded to float.
void applyBiquad(const Biquad& section, float* samples, size_t n);
void applyBiquad(const Biquad& section, std::vector<float>& channel);

} // namespace DSP
