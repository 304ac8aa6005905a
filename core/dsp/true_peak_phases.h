#pragma once

#include <array>

namespace DSP {

// The four phases of the 4-times oversampling filter, 32 taps each. Phase 0 is, up to residues far
// below float resolution, a delay of 16 samples; phases 1 to 3 interpolate between samples.
using TruePeakPhases = std::array<std::array<float, 32>, 4>;

// Built on first use (safe when the first two uses race), read-only afterwards.
const TruePeakPhases& tpPhases();

} // namespace DSP
