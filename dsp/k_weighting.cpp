/*
 * Derives the two K-weighting filters for a sample rate and runs samples through them in sequence,
 * shelf into high-pass. The constructor fixes the coefficients, while the running state belongs to
 * the caller, so one const object can serve many channels, each with its own State.
 */
#include "dsp/k_weighting.h"

#include "dsp/loudness.h"

#include <cmath>

namespace DSP {

// Gain is 1 at DC, where numerator and denominator both sum to 4K²/a0, and rises to Vh, about +4
// dB, at half the sample rate.
Biquad kShelf(double fs) {
    const double K = std::tan(5284.078578647628 / fs); // pi * 1681.974450955533 Hz
    const double Q = 0.7071752369554196;
    const double Vh = 1.5848647011308556; // 10^(3.999843853973347 / 20)
    const double Vb = 1.2587209302325617; // Vh^0.4996667741545416
    const double a0 = 1 + K / Q + K * K;
    return {(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
            2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
}

// The numerator taps 1, -2, 1 sum to zero, so a constant offset in the input is removed.
Biquad kHighpass(double fs) {
    const double K = std::tan(119.8061151453059 / fs); // pi * 38.13547087602444 Hz
    const double Q = 0.5003270373238773;
    const double a0 = 1 + K / Q + K * K;
    // The numerator stays unnormalised: the standard's high-pass has unit numerator taps.
    return {1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
}

KWeighting::KWeighting(double fs) : shelf_(kShelf(fs)), highpass_(kHighpass(fs)) {}

void KWeighting::run(State& s, const float* in, float* out, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
        const auto shelved = static_cast<float>(biquadStep<double>(shelf_, in[i], s.shelf1, s.shelf2));
        out[i] = static_cast<float>(biquadStep<double>(highpass_, shelved, s.highpass1, s.highpass2));
    }
}

void KWeighting::runPair(State& a, State& b, const float* inA, const float* inB, float* outA, float* outB,
                         size_t n) const {
    // Lane 0 carries channel a, lane 1 channel b; each lane does exactly the scalar arithmetic.
    typedef double Pair __attribute__((vector_size(16)));
    Pair shelf1 = {a.shelf1, b.shelf1}, shelf2 = {a.shelf2, b.shelf2};
    Pair highpass1 = {a.highpass1, b.highpass1}, highpass2 = {a.highpass2, b.highpass2};
    for (size_t i = 0; i < n; ++i) {
        const Pair x = {inA[i], inB[i]};
        const Pair y = biquadStep<Pair>(shelf_, x, shelf1, shelf2);
        // Rounds to float between the stages as run() does; without it the paired results would
        // drift from the scalar ones.
        const Pair shelved = {static_cast<float>(y[0]), static_cast<float>(y[1])};
        const Pair z = biquadStep<Pair>(highpass_, shelved, highpass1, highpass2);
        outA[i] = static_cast<float>(z[0]);
        outB[i] = static_cast<float>(z[1]);
    }
    // Lanes go back in State's member order, so a later call, paired or single, continues from
    // here.
    a = {shelf1[0], shelf2[0], highpass1[0], highpass2[0]};
    b = {shelf1[1], shelf2[1], highpass1[1], highpass2[1]};
}

} // namespace DSP
