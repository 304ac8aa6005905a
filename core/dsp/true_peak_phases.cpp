#include "dsp/true_peak_phases.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP {
namespace {

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 0;
    double term = 1; // (x/2)^k / k!
    for (int k = 0; k < 30; ++k) {
        if (k > 0) term *= (x / 2) / k;
        sum += term * term;
    }
    return sum;
}

// A windowed sinc for 4-times oversampling, 128 taps centred on tap 64, Kaiser window with beta 8,
// split into its four polyphase components, each normalised to unit gain at 0 Hz.
TruePeakPhases buildPhases() {
    constexpr double i0OfBeta = 427.56411572180474; // I0(8)
    std::array<double, 128> h{};
    for (int i = 0; i < 128; ++i) {
        const double x = (i - 64) / 4.0;
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = std::min(std::abs(i - 64) / 64.0, 1.0);
        h[static_cast<size_t>(i)] = sinc * besselI0(8 * std::sqrt(std::max(0.0, 1 - r * r))) / i0OfBeta;
    }
    TruePeakPhases phases{};
    for (size_t p = 0; p < 4; ++p) {
        double sum = 0;
        for (size_t t = 0; t < 32; ++t) sum += h[p + 4 * t];
        for (size_t t = 0; t < 32; ++t) phases[p][t] = static_cast<float>(h[p + 4 * t] / sum);
    }
    return phases;
}

} // namespace

const TruePeakPhases& tpPhases() {
    static const TruePeakPhases phases = buildPhases();
    return phases;
}

} // namespace DSP
