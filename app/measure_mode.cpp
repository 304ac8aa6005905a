#include "app/modes.h"
#include "audio/stereo_block_reader.h"
#include "dsp/loudness.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak_meter.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

namespace {

struct Measured {
    double lufs;
    double truePeakDB;
};

// The file a block at a time: while one core weights a block for the loudness, the other finds its
// true peaks and reads the next block, so reading and measuring overlap and only two blocks are ever
// held, however long the file.
Measured measure(AudioIO::StereoBlockReader& blocks) {
    DSP::LoudnessMeter loudness(2, blocks.sampleRate());
    DSP::TruePeakMeter left, right;
    std::array<std::vector<float>, 2> lefts, rights;
    bool more = blocks.next(lefts[0], rights[0]);
    for (size_t current = 0; more; current ^= 1) {
        const std::vector<float>& l = lefts[current];
        const std::vector<float>& r = rights[current];
        DSP::WorkPool::shared().inParallel(
            [&] {
                const float* both[] = {l.data(), r.data()};
                loudness.add(both, l.size());
            },
            [&] {
                left.add(l.data(), l.size());
                if (!blocks.mono()) right.add(r.data(), r.size());
                more = blocks.next(lefts[current ^ 1], rights[current ^ 1]);
            });
    }
    const float peak = blocks.mono() ? left.peak() : std::max(left.peak(), right.peak());
    return {loudness.loudness(), DSP::peakDB(peak)};
}

} // namespace

int runMeasureMode(const std::string& file) {
    try {
        constexpr size_t blockFrames = size_t{1} << 14;
        AudioIO::StereoBlockReader blocks(file, blockFrames);
        const Measured measured = measure(blocks);
        // The frames measured: a file that ends early, or whose length its header leaves open, is
        // reported as it really is.
        std::printf("MEASURE I=%.2f LUFS TP=%.2f dBTP fs=%.0f frames=%lld\n", measured.lufs,
                    measured.truePeakDB, blocks.sampleRate(), static_cast<long long>(blocks.framesRead()));
        return 0;
    } catch (const std::exception& error) {
        std::printf("MEASURE failed: %s\n", error.what());
        return 2;
    }
}
