#pragma once

#include "dsp/biquad.h"

#include <cstddef>

namespace DSP {

// The two K-weighting stages (shelf, then high-pass) run as one pass, with the float rounding between
// them that two separate passes over a float copy would have. The state survives between calls, so a
// channel can be weighted piece by piece into a small scratch buffer instead of a whole copy.
class KWeighting {
  public:
    struct State {
        double shelf1 = 0, shelf2 = 0, highpass1 = 0, highpass2 = 0;
    };

    explicit KWeighting(double fs);

    void run(State& state, const float* in, float* out, size_t n) const;
    // Two channels in one loop: each recurrence is a chain of dependent operations, and interleaving
    // independent chains keeps the processor busy while each waits for its own results.
    void runPair(State& a, State& b, const float* inA, const float* inB, float* outA, float* outB,
                 size_t n) const;

  private:
    Biquad shelf_;
    Biquad highpass_;
};

} // namespace DSP
