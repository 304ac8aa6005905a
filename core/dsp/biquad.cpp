/*
 * Filters a channel sample by sample, feeding each input through the recursion once.
 */
#include "dsp/biquad.h"

namespace DSP {

void applyBiquad(const Biquad& section, float* samples, size_t n) {
    // Filter memory lasts one call, so splitting a channel across calls changes its output.
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(biquadStep(section, samples[i], s1, s2));
}

void applyBiquad(const Biquad& section, std::vector<float>& channel) {
    applyBiquad(section, channel.data(), channel.size());
}

} // namespace DSP
