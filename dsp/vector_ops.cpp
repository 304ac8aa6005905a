#include "dsp/vector_ops.h"

#include <cmath>

namespace DSP {

float maxMagnitude(const float* samples, size_t n) {
    // Eight independent lanes of GCC vectors: the compiler emits packed max instructions on any target,
    // and "a > m ? a : m" keeps m whenever a is NaN.
    typedef float Lanes __attribute__((vector_size(32)));
    typedef int Mask __attribute__((vector_size(32)));
    const Mask absMask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff,
                          0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    Lanes m0 = {}, m1 = {};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Lanes a, b;
        __builtin_memcpy(&a, samples + i, sizeof a);
        __builtin_memcpy(&b, samples + i + 8, sizeof b);
        a = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(a) & absMask);
        b = reinterpret_cast<Lanes>(reinterpret_cast<Mask>(b) & absMask);
        m0 = a > m0 ? a : m0;
        m1 = b > m1 ? b : m1;
    }
    m0 = m1 > m0 ? m1 : m0;
    float m = 0;
    for (int lane = 0; lane < 8; ++lane) m = m0[lane] > m ? m0[lane] : m;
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
