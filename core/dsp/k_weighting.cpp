#include "dsp/loudness.h"

#include <cmath>

namespace DSP {

Biquad kShelf(double sampleRate) {
    const double K = std::tan(5284.078578647628 / sampleRate); // pi * 1681.974450955533 Hz
    const double Q = 0.7071752369554196;
    const double Vh = 1.5848647011308556; // 10^(3.999843853973347 / 20)
    const double Vb = 1.2587209302325617; // Vh^0.4996667741545416
    const double a0 = 1 + K / Q + K * K;
    return {(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
            2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
}

Biquad kHighpass(double sampleRate) {
    const double K = std::tan(119.8061151453059 / sampleRate); // pi * 38.13547087602444 Hz
    const double Q = 0.5003270373238773;
    const double a0 = 1 + K / Q + K * K;
    // The numerator stays unnormalised: the standard's high-pass has unit numerator taps.
    return {1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
}

} // namespace DSP
