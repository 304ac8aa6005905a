#include "dsp/true_peak_kernel.h"

#include "dsp/true_peak_phases.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::TruePeakKernel {
namespace {

constexpr size_t taps = 32;
constexpr size_t half = taps / 2;

// The phases' symmetries, used to nearly halve the work:
//   phase 0 is a delay of 16 samples (its other taps lie far below float resolution), so its outputs
//   are the samples themselves;
//   phase 3 is phase 1 reversed, so with a = in[k + t] and b = in[k + 31 - t] the two outputs are
//   P + D and P - D, where P sums even[t] * (a + b) and D sums odd[t] * (a - b); the larger of their
//   magnitudes is |P| + |D|;
//   phase 2 is its own mirror image and sums middle[t] * (a + b).
// The results differ from the direct sums only by float rounding.
struct FoldedPhases {
    float even[half], odd[half], middle[half];
};

FoldedPhases fold(const TruePeakPhases& phases) {
    FoldedPhases folded{};
    for (size_t t = 0; t < half; ++t) {
        const double a = phases[1][t], b = phases[1][taps - 1 - t];
        folded.even[t] = static_cast<float>((a + b) / 2);
        folded.odd[t] = static_cast<float>((a - b) / 2);
        folded.middle[t] = static_cast<float>((double{phases[2][t]} + phases[2][taps - 1 - t]) / 2);
    }
    return folded;
}

const FoldedPhases& foldedPhases() {
    static const FoldedPhases folded = fold(tpPhases());
    return folded;
}

// The largest output magnitude any phase can produce from inputs no larger than 1, with room for the
// rounding of a 32-term float sum.
float gainBound(const TruePeakPhases& phases) {
    float bound = 0;
    for (const auto& phase : phases) {
        float sum = 0;
        for (const float h : phase) sum += std::fabs(h);
        bound = std::max(bound, sum);
    }
    return bound * 1.0001f;
}

using Kernel = float (*)(const float*, size_t, float);

Kernel chosenKernel() {
#if defined(__x86_64__)
    if (avx2Usable()) return avx2;
#endif
    return portable;
}

} // namespace

float portable(const float* in, size_t count, float peak) {
    // Eight outputs per step in GCC vectors, which lower to whatever the target has (two SSE registers
    // on a baseline x86-64, NEON on ARM). "a > m ? a : m" keeps m when a is NaN.
    typedef float Lanes __attribute__((vector_size(32)));
    const FoldedPhases& f = foldedPhases();
    Lanes m = {};
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        Lanes p = {}, d = {}, mid = {}, delayed;
        for (size_t t = 0; t < half; ++t) {
            Lanes a, b;
            __builtin_memcpy(&a, in + k + t, sizeof a);
            __builtin_memcpy(&b, in + k + taps - 1 - t, sizeof b);
            p += (a + b) * f.even[t];
            d += (a - b) * f.odd[t];
            mid += (a + b) * f.middle[t];
        }
        __builtin_memcpy(&delayed, in + k + half, sizeof delayed);
        delayed = delayed < 0 ? -delayed : delayed;
        const Lanes outer = (p < 0 ? -p : p) + (d < 0 ? -d : d);
        mid = mid < 0 ? -mid : mid;
        m = delayed > m ? delayed : m;
        m = outer > m ? outer : m;
        m = mid > m ? mid : m;
    }
    for (int lane = 0; lane < 8; ++lane) peak = m[lane] > peak ? m[lane] : peak;
    for (; k < count; ++k) {
        float p = 0, d = 0, mid = 0;
        for (size_t t = 0; t < half; ++t) {
            const float a = in[k + t], b = in[k + taps - 1 - t];
            p += (a + b) * f.even[t];
            d += (a - b) * f.odd[t];
            mid += (a + b) * f.middle[t];
        }
        for (const float v : {std::fabs(in[k + half]), std::fabs(p) + std::fabs(d), std::fabs(mid)})
            peak = v > peak ? v : peak;
    }
    return peak;
}

#if defined(__x86_64__)

bool avx2Usable() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

__attribute__((target("avx2,fma"))) float avx2(const float* in, size_t count, float peak) {
    // Sixteen outputs per step, two vectors of eight; six accumulators keep both FMA units busy while
    // the pre-additions run on the adders.
    const FoldedPhases& f = foldedPhases();
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    auto magnitude = [absMask](__m256 v) __attribute__((target("avx2"))) {
        const __m256 positive = _mm256_and_ps(v, absMask);
        return positive;
    };
    __m256 m = _mm256_setzero_ps();
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        __m256 p0 = _mm256_setzero_ps(), d0 = p0, mid0 = p0, p1 = p0, d1 = p0, mid1 = p0;
#pragma GCC unroll 4
        for (size_t t = 0; t < half; ++t) {
            const __m256 even = _mm256_broadcast_ss(&f.even[t]);
            const __m256 odd = _mm256_broadcast_ss(&f.odd[t]);
            const __m256 middle = _mm256_broadcast_ss(&f.middle[t]);
            const __m256 a0 = _mm256_loadu_ps(in + k + t), b0 = _mm256_loadu_ps(in + k + taps - 1 - t);
            const __m256 a1 = _mm256_loadu_ps(in + k + 8 + t),
                         b1 = _mm256_loadu_ps(in + k + 8 + taps - 1 - t);
            const __m256 sum0 = _mm256_add_ps(a0, b0), sum1 = _mm256_add_ps(a1, b1);
            p0 = _mm256_fmadd_ps(sum0, even, p0);
            p1 = _mm256_fmadd_ps(sum1, even, p1);
            d0 = _mm256_fmadd_ps(_mm256_sub_ps(a0, b0), odd, d0);
            d1 = _mm256_fmadd_ps(_mm256_sub_ps(a1, b1), odd, d1);
            mid0 = _mm256_fmadd_ps(sum0, middle, mid0);
            mid1 = _mm256_fmadd_ps(sum1, middle, mid1);
        }
        // max_ps returns its second operand when either is NaN, so NaN outputs never replace m.
        const __m256 delayed0 = magnitude(_mm256_loadu_ps(in + k + half));
        const __m256 delayed1 = magnitude(_mm256_loadu_ps(in + k + 8 + half));
        for (const __m256 v : {delayed0, delayed1, _mm256_add_ps(magnitude(p0), magnitude(d0)),
                               _mm256_add_ps(magnitude(p1), magnitude(d1)), magnitude(mid0), magnitude(mid1)})
            m = _mm256_max_ps(v, m);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, m);
    for (const float lane : lanes) peak = lane > peak ? lane : peak;
    return portable(in + k, count - k, peak);
}

#endif

float run(const float* in, size_t count, float peak) {
    static const Kernel kernel = chosenKernel();
    static const float bound = gainBound(tpPhases());
    // Most stretches of music are well below the loudest point found so far, and a stretch whose
    // largest input times the filter's largest gain does not exceed the current peak cannot raise it:
    // those are skipped without changing the result. The input's largest magnitudes are taken per
    // block of 32 values, each block once; a stretch of 64 outputs reads three blocks.
    constexpr size_t stretch = 2 * taps;
    const size_t values = count + taps - 1;
    auto blockMax = [&](size_t block) {
        const size_t begin = block * taps;
        return begin < values ? maxMagnitude(in + begin, std::min(taps, values - begin)) : 0.0f;
    };
    float carried = blockMax(0);
    for (size_t k = 0; k < count; k += stretch) {
        const float middle = blockMax(k / taps + 1);
        const float last = blockMax(k / taps + 2);
        const float largest = std::max({carried, middle, last});
        carried = last;
        if (largest * bound <= peak) continue;
        peak = kernel(in + k, std::min(stretch, count - k), peak);
    }
    return peak;
}

} // namespace DSP::TruePeakKernel
