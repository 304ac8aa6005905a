#include "dsp/vector_ops.h"

#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace DSP {

float maxMagnitude(const float* samples, size_t n) {
    float m = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // maxps returns its second operand when either is NaN, so NaN samples leave the running maximum
    // alone; four lanes of four keep the loop limited by memory, not by the max latency.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
    for (; i + 16 <= n; i += 16) {
        m0 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i), absMask), m0);
        m1 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i + 4), absMask), m1);
        m2 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i + 8), absMask), m2);
        m3 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i + 12), absMask), m3);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3)));
    for (float lane : lanes) m = lane > m ? lane : m;
#endif
    for (; i < n; ++i) {
        const float a = std::fabs(samples[i]);
        m = a > m ? a : m;
    }
    return m;
}

float sumOfSquares(const float* samples, size_t n) {
    // Float addition is not associative, so the compiler keeps a plain sum serial; sixteen explicit
    // lanes let it pipeline and vectorise.
    typedef float Lanes __attribute__((vector_size(32)));
    Lanes s0 = {}, s1 = {};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Lanes a, b;
        __builtin_memcpy(&a, samples + i, sizeof a);
        __builtin_memcpy(&b, samples + i + 8, sizeof b);
        s0 += a * a;
        s1 += b * b;
    }
    s0 += s1;
    float sum = 0;
    for (int lane = 0; lane < 8; ++lane) sum += s0[lane];
    for (; i < n; ++i) sum += samples[i] * samples[i];
    return sum;
}

void scale(const float* in, float gain, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = in[i] * gain;
}

void multiply(const float* a, const float* b, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

} // namespace DSP
