#include "dsp/true_peak_kernel.h"

#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::TruePeakKernel {
namespace {

constexpr size_t taps = 32;

// Outputs one at a time, for the few that are left after the vector loops.
float scalarTail(const float* in, size_t begin, size_t count, const TruePeakPhases& phases, float peak) {
    for (size_t k = begin; k < count; ++k) {
        for (const auto& phase : phases) {
            float acc = 0;
            for (size_t t = 0; t < taps; ++t) acc += in[k + t] * phase[t];
            const float magnitude = std::fabs(acc);
            peak = magnitude > peak ? magnitude : peak;
        }
    }
    return peak;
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

using Kernel = float (*)(const float*, size_t, const TruePeakPhases&, float);

Kernel chosenKernel() {
#if defined(__x86_64__)
    if (avx2Usable()) return avx2;
#endif
    return portable;
}

} // namespace

float portable(const float* in, size_t count, const TruePeakPhases& phases, float peak) {
    // Eight outputs per step in GCC vectors, which lower to whatever the target has (two SSE registers
    // on a baseline x86-64, NEON on ARM).
    typedef float Lanes __attribute__((vector_size(32)));
    Lanes m = {};
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        Lanes acc[4] = {};
        for (size_t t = 0; t < taps; ++t) {
            Lanes x;
            __builtin_memcpy(&x, in + k + t, sizeof x);
            for (size_t p = 0; p < 4; ++p) acc[p] += x * phases[p][t];
        }
        for (const Lanes a : acc) {
            const Lanes magnitude = a < 0 ? -a : a;
            m = magnitude > m ? magnitude : m;
        }
    }
    for (int lane = 0; lane < 8; ++lane) peak = m[lane] > peak ? m[lane] : peak;
    return scalarTail(in, k, count, phases, peak);
}

#if defined(__x86_64__)

bool avx2Usable() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

__attribute__((target("avx2,fma"))) float avx2(const float* in, size_t count, const TruePeakPhases& phases,
                                               float peak) {
    // Sixteen outputs per step: two vectors of eight for each of the four phases make eight independent
    // accumulators, enough to keep both FMA units busy through their latency.
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 m = _mm256_setzero_ps();
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
#pragma GCC unroll 8
        for (size_t t = 0; t < taps; ++t) {
            const __m256 x = _mm256_loadu_ps(in + k + t);
            const __m256 y = _mm256_loadu_ps(in + k + 8 + t);
            const __m256 h0 = _mm256_broadcast_ss(&phases[0][t]);
            const __m256 h1 = _mm256_broadcast_ss(&phases[1][t]);
            const __m256 h2 = _mm256_broadcast_ss(&phases[2][t]);
            const __m256 h3 = _mm256_broadcast_ss(&phases[3][t]);
            a0 = _mm256_fmadd_ps(x, h0, a0);
            a1 = _mm256_fmadd_ps(x, h1, a1);
            a2 = _mm256_fmadd_ps(x, h2, a2);
            a3 = _mm256_fmadd_ps(x, h3, a3);
            b0 = _mm256_fmadd_ps(y, h0, b0);
            b1 = _mm256_fmadd_ps(y, h1, b1);
            b2 = _mm256_fmadd_ps(y, h2, b2);
            b3 = _mm256_fmadd_ps(y, h3, b3);
        }
        // max_ps returns its second operand when either is NaN, so NaN outputs never replace m.
        for (const __m256 a : {a0, a1, a2, a3, b0, b1, b2, b3})
            m = _mm256_max_ps(_mm256_and_ps(a, absMask), m);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, m);
    for (const float lane : lanes) peak = lane > peak ? lane : peak;
    return portable(in + k, count - k, phases, peak);
}

#endif

float run(const float* in, size_t count, float peak) {
    const TruePeakPhases& phases = tpPhases();
    static const Kernel kernel = chosenKernel();
    static const float bound = gainBound(phases);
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
        peak = kernel(in + k, std::min(stretch, count - k), phases, peak);
    }
    return peak;
}

} // namespace DSP::TruePeakKernel
