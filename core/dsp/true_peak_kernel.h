#pragma once

#include <cstddef>

// The inner loop of the true peak: the four interpolation phases correlated with a stretch of samples,
// reduced to their largest magnitude as they are computed, so the oversampled signal is never stored.
namespace DSP::TruePeakKernel {

// The largest |sum over t < 32 of in[k + t] * tpPhases()[p][t]| for k < count and all four phases, or
// `peak` when that is larger. `in` holds count + 31 values. NaN outputs are passed over.
float run(const float* in, size_t count, float peak);

// The implementations behind run(), exposed so that each can be checked against a plain loop. The
// AVX2/FMA one is chosen at run time where the processor has both.
float portable(const float* in, size_t count, float peak);
#if defined(__x86_64__)
bool avx2Usable();
float avx2(const float* in, size_t count, float peak);
#endif

} // namespace DSP::TruePeakKernel
