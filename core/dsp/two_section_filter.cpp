/*
 * Runs samples through two biquads in series, for one channel or two in step. Both methods round
 * to float between the sections, so a channel is computed by the same steps either way.
 */
#include "dsp/two_section_filter.h"

namespace DSP {

void TwoSectionFilter::run(State& s, const float* in, float* out, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
        const auto once = static_cast<float>(biquadStep(first_, in[i], s.first1, s.first2));
        out[i] = static_cast<float>(biquadStep(second_, once, s.second1, s.second2));
    }
}

void TwoSectionFilter::runPair(State& a, State& b, const float* inA, const float* inB, float* outA,
                               float* outB, size_t n) const {
    // The states advance in copies stored back after the last sample, so a and b must be distinct
    // objects.
    State sa = a, sb = b;
    for (size_t i = 0; i < n; ++i) {
        const auto onceA = static_cast<float>(biquadStep(first_, inA[i], sa.first1, sa.first2));
        const auto onceB = static_cast<float>(biquadStep(first_, inB[i], sb.first1, sb.first2));
        outA[i] = static_cast<float>(biquadStep(second_, onceA, sa.second1, sa.second2));
        outB[i] = static_cast<float>(biquadStep(second_, onceB, sb.second1, sb.second2));
    }
    a = sa;
    b = sb;
}

} // namespace DSP
