#include "dsp/two_section_filter.h"

namespace DSP {
namespace {

// The two channels of a pair as the two lanes of one vector: each operation of a step is then one
// instruction for both, with the very rounding of the scalar step, as no multiply and add are fused.
typedef double Lanes __attribute__((vector_size(16)));
typedef float FloatLanes __attribute__((vector_size(8)));

Lanes throughFloat(Lanes y) {
    return __builtin_convertvector(__builtin_convertvector(y, FloatLanes), Lanes);
}

// Both channels' four state variables of one filter, as lanes.
struct PairState {
    Lanes first1, first2, second1, second2;
    PairState(const TwoSectionFilter::State& a, const TwoSectionFilter::State& b)
        : first1{a.first1, b.first1}, first2{a.first2, b.first2}, second1{a.second1, b.second1},
          second2{a.second2, b.second2} {}
    void storeTo(TwoSectionFilter::State& a, TwoSectionFilter::State& b) const {
        a = {first1[0], first2[0], second1[0], second2[0]};
        b = {first1[1], first2[1], second1[1], second2[1]};
    }
};

} // namespace

void TwoSectionFilter::run(State& s, const float* in, float* out, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
        const auto once = static_cast<float>(biquadStep(first_, in[i], s.first1, s.first2));
        out[i] = static_cast<float>(biquadStep(second_, once, s.second1, s.second2));
    }
}

void TwoSectionFilter::runPair(State& a, State& b, const float* inA, const float* inB, float* outA,
                               float* outB, size_t n) const {
    PairState s(a, b);
    for (size_t i = 0; i < n; ++i) {
        const Lanes once = throughFloat(biquadStep(first_, Lanes{inA[i], inB[i]}, s.first1, s.first2));
        const auto y = __builtin_convertvector(biquadStep(second_, once, s.second1, s.second2), FloatLanes);
        outA[i] = y[0];
        outB[i] = y[1];
    }
    s.storeTo(a, b);
}

} // namespace DSP
