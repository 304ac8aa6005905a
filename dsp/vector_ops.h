#pragma once

#include <cstddef>

namespace DSP {

// Largest absolute value of n floats, starting from 0. NaN samples are passed over.
float maxMagnitude(const float* samples, size_t n);

} // namespace DSP
