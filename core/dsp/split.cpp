#include "dsp/split.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DSP {
namespace {

struct Run {
    int64_t first; // first loud block
    int64_t end;   // block after the last loud block
};

// Block counts are derived from doubles; a rate that is not a positive finite number gives nothing to
// work with, and must not reach an integer conversion.
bool usable(int blockFrames, double sampleRate) {
    return blockFrames > 0 && std::isfinite(sampleRate) && sampleRate > 0;
}

std::vector<Run> loudRuns(const std::vector<float>& peaks, float threshold, int64_t gapBlocks) {
    // A NaN peak fails this test and so counts as silent.
    auto loud = [&](size_t i) { return peaks[i] >= threshold; };
    std::vector<Run> runs;
    size_t i = 0;
    while (i < peaks.size()) {
        if (!loud(i)) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < peaks.size() && loud(j)) ++j;
        if (!runs.empty() && static_cast<int64_t>(i) - runs.back().end < gapBlocks)
            runs.back().end = static_cast<int64_t>(j);
        else
            runs.push_back({static_cast<int64_t>(i), static_cast<int64_t>(j)});
        i = j;
    }
    return runs;
}

void disposeShortRuns(std::vector<Run>& runs, int64_t shortBlocks, int64_t secondBlocks) {
    constexpr int64_t unbounded = std::numeric_limits<int64_t>::max();
    // Handling the first short run never makes an earlier run short (earlier runs only grow), so the
    // search for the next one can resume where this one stood instead of at the front.
    size_t k = 0;
    while (k < runs.size()) {
        if (runs[k].end - runs[k].first >= shortBlocks) {
            ++k;
            continue;
        }
        const int64_t prevGap = k > 0 ? runs[k].first - runs[k - 1].end : unbounded;
        const int64_t nextGap = k + 1 < runs.size() ? runs[k + 1].first - runs[k].end : unbounded;
        if (prevGap > secondBlocks && nextGap > secondBlocks) {
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (nextGap <= prevGap) {
            runs[k + 1].first = runs[k].first;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            runs[k - 1].end = runs[k].end;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
            --k;
        }
    }
}

} // namespace

std::vector<Segment> split(const std::vector<float>& blockPeaks, int blockFrames, double sampleRate,
                           int64_t totalFrames, double thresholdDB, double minGap, double minSong) {
    if (!usable(blockFrames, sampleRate)) return {};
    const auto threshold = static_cast<float>(std::pow(10.0, thresholdDB / 20.0));
    const int64_t gapBlocks = std::max<int64_t>(1, std::llround(minGap * sampleRate / blockFrames));
    const auto shortBlocks = static_cast<int64_t>(minSong * sampleRate / blockFrames);
    const auto secondBlocks = static_cast<int64_t>(sampleRate / blockFrames);
    const auto lead = static_cast<int64_t>(0.03 * sampleRate);
    const auto tail = static_cast<int64_t>(0.25 * sampleRate);

    std::vector<Run> runs = loudRuns(blockPeaks, threshold, gapBlocks);
    disposeShortRuns(runs, shortBlocks, secondBlocks);

    const int64_t B = blockFrames;
    const size_t n = runs.size();
    std::vector<Segment> segments;
    for (size_t k = 0; k < n; ++k) {
        const int64_t lower = k == 0 ? 0 : ((runs[k - 1].end + runs[k].first) * B) / 2;
        const int64_t upper = k + 1 < n ? ((runs[k].end + runs[k + 1].first) * B) / 2 : totalFrames;
        const int64_t start = std::max(lower, runs[k].first * B - lead);
        const int64_t end = std::min(upper, runs[k].end * B + tail);
        if (start < end) segments.push_back({start, end});
    }
    return segments;
}

} // namespace DSP
