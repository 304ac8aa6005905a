#include "dsp/true_peak_meter.h"

#include "dsp/loudness.h"
#include "dsp/true_peak_kernel.h"
#include "dsp/vector_ops.h"

#include <algorithm>

namespace DSP {
namespace {

constexpr size_t taps = 32;
// truePeak() computes the points between the channel's own samples in groups of this many from the
// channel's start, and the last incomplete group another way; the meter keeps the same groups.
constexpr size_t group = 16;

size_t wholeGroups(size_t points) {
    return points / group * group;
}

} // namespace

void TruePeakMeter::add(const float* samples, size_t n) {
    if (n == 0) return;
    peak_ = std::max(peak_, maxMagnitude(samples, n));
    if (received_ < first_.size())
        std::copy_n(samples, std::min(n, first_.size() - received_), first_.begin() + received_);
    received_ += n;

    // Point k of the pending stretch needs samples k to k + 31 of it: the points that straddle the
    // earlier samples and the new ones are computed on a short joined copy, the rest straight from
    // `samples`.
    const size_t held = pending_.size();
    const size_t ready = wholeGroups(held + n >= taps ? held + n - (taps - 1) : 0);
    const size_t straddling = std::min(ready, (held + group - 1) / group * group);
    if (straddling > 0) {
        std::vector<float> joined(pending_);
        joined.insert(joined.end(), samples, samples + (straddling + taps - 1 - held));
        peak_ = TruePeakKernel::run(joined.data(), straddling, peak_);
    }
    if (ready > straddling)
        peak_ = TruePeakKernel::run(samples + (straddling - held), ready - straddling, peak_);

    // Keep every sample from the first point not yet computed.
    if (ready <= held) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(ready));
        pending_.insert(pending_.end(), samples, samples + n);
    } else {
        pending_.assign(samples + (ready - held), samples + n);
    }
}

float TruePeakMeter::peak() const {
    if (received_ < taps) return truePeak(pending_);
    // The last incomplete group, then the points before the first sample and after the last, on
    // zero-padded copies as truePeak() has them.
    float peak = TruePeakKernel::run(pending_.data(), pending_.size() - (taps - 1), peak_);
    std::array<float, 2 * taps - 1> edge{};
    std::copy(first_.begin(), first_.end(), edge.begin() + taps);
    peak = TruePeakKernel::run(edge.data(), taps, peak);
    edge.fill(0);
    std::copy(pending_.end() - (taps - 1), pending_.end(), edge.begin());
    return TruePeakKernel::run(edge.data(), taps, peak);
}

} // namespace DSP
