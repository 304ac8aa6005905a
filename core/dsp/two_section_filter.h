#pragma once

#include "dsp/biquad.h"

#include <cstddef>

namespace DSP {

// Two biquad sections in series, run as one pass with the float rounding between them that two separate
// passes over a float channel would have. The state survives between calls, so a channel can be
// filtered piece by piece (into a small scratch buffer instead of a whole copy), and `out` may be `in`.
class TwoSectionFilter {
  public:
    struct State {
        double first1 = 0, first2 = 0, second1 = 0, second2 = 0;
    };

    TwoSectionFilter(const Biquad& first, const Biquad& second) : first_(first), second_(second) {}

    void run(State& state, const float* in, float* out, size_t n) const;
    // Two channels in one loop, as the two lanes of one vector: each recurrence is a chain of dependent
    // operations, so the second channel's chain costs hardly any time of its own.
    void runPair(State& a, State& b, const float* inA, const float* inB, float* outA, float* outB,
                 size_t n) const;

  private:
    Biquad first_;
    Biquad second_;
};

} // namespace DSP
