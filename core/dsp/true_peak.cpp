#include "dsp/loudness.h"
#include "dsp/true_peak_kernel.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DSP {

float truePeak(const std::vector<float>& channel) {
    constexpr size_t taps = 32;
    const size_t n = channel.size();
    if (n == 0) return 0;
    const float* x = channel.data();
    float peak = maxMagnitude(x, n);

    // The oversampled signal is the correlation of the channel, padded with 32 zeros on each side, with
    // each phase: n + 33 outputs. Only the first and last 32 outputs see the padding, so those two ends
    // get small padded copies and everything between is read from the channel itself.
    if (n < taps) {
        std::vector<float> padded(n + 2 * taps, 0.0f);
        std::copy(x, x + n, padded.begin() + taps);
        return TruePeakKernel::run(padded.data(), n + taps + 1, peak);
    }
    std::array<float, 2 * taps - 1> edge{};
    std::copy(x, x + taps - 1, edge.begin() + taps);
    peak = TruePeakKernel::run(edge.data(), taps, peak);
    peak = TruePeakKernel::run(x, n - (taps - 1), peak);
    edge.fill(0);
    std::copy(x + n - (taps - 1), x + n, edge.begin());
    return TruePeakKernel::run(edge.data(), taps, peak);
}

double truePeakDB(const ChannelBuffer& channels) {
    float peak = 0;
    for (const auto& channel : channels) peak = std::max(peak, truePeak(channel));
    return peakDB(peak);
}

double peakDB(float linearPeak) {
    return linearPeak > 0 ? 20 * std::log10(static_cast<double>(linearPeak)) : nothingToMeasure;
}

} // namespace DSP
