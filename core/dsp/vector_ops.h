#pragma once

#include <cstddef>

namespace DSP {

// Largest absolute value of n floats, starting from 0. NaN samples are passed over.
float maxMagnitude(const float* samples, size_t n);

// Sum of the squares of n floats, accumulated in single precision over several lanes.
float sumOfSquares(const float* samples, size_t n);

// out[i] = in[i] * gain; out may be in.
void scale(const float* in, float gain, float* out, size_t n);

// out[i] = a[i] * b[i]; out may be a or b.
void multiply(const float* a, const float* b, float* out, size_t n);

} // namespace DSP
