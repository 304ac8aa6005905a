#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace DSP {

// True peak of one channel that arrives a piece at a time, however it is cut: the last samples of each
// piece stay behind as the oversampling filter's history for the next. The result is the very value
// truePeak() gives for the whole channel: the interpolated points are computed in the same groups,
// so even their rounding is the same. Memory: a few dozen samples.
class TruePeakMeter {
  public:
    void add(const float* samples, size_t n);

    // The linear true peak of everything added so far, at least its sample peak; 0 when nothing was.
    float peak() const;
    // A lower bound of peak() however the channel goes on: the samples and the interpolated points that no
    // later sample can change.
    float peakSoFar() const { return peak_; }

  private:
    std::array<float, 31> first_{}; // the channel's first samples, for the interpolation before them
    std::vector<float> pending_;    // samples from the first interpolation point not yet computed on
    size_t received_ = 0;
    float peak_ = 0;
};

} // namespace DSP
