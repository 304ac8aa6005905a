#include "dsp/loudness.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak_meter.h"
#include "support/dsp_signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Signals::framesOf;

// Programme material whose loudest points fall anywhere: a song with a quiet and a loud half, a
// third channel of noise, and in some cases a short burst at a quarter of the rate whose crests fall
// between samples, 4 dB above them, which decides the true peak.
ChannelBuffer programme(size_t channels, size_t frames, double sampleRate, size_t spikeAt) {
    ChannelBuffer song =
        Signals::song(Signals::SongKind::dynamic, sampleRate, static_cast<double>(frames) / sampleRate + 0.1);
    song.resize(channels, Signals::noise(song[0].size(), 0.3, 7));
    for (auto& channel : song) channel.resize(frames);
    for (size_t j = 0; j < 6; ++j)
        if (spikeAt + j >= 3 && spikeAt + j - 3 < frames)
            song[channels - 1][spikeAt + j - 3] =
                static_cast<float>(1.6 * std::sin((j + 0.5) * std::numbers::pi / 2));
    return song;
}

struct Cut {
    const char* name;
    double sampleRate;
    size_t channels;
    size_t frames;
    std::vector<size_t> pieces; // piece lengths, used in turn until the frames run out
    size_t spikeAt;             // the middle of the burst; past the end: no burst
};

class PiecewiseMeasure : public testing::TestWithParam<Cut> {};

TEST_P(PiecewiseMeasure, GivesTheWholeBuffersNumbersExactly) {
    const Cut& cut = GetParam();
    const ChannelBuffer audio = programme(cut.channels, cut.frames, cut.sampleRate, cut.spikeAt);

    DSP::LoudnessMeter loudness(cut.channels, cut.sampleRate);
    std::vector<DSP::TruePeakMeter> peaks(cut.channels);
    for (size_t begin = 0, p = 0; begin < cut.frames; p = (p + 1) % cut.pieces.size()) {
        const size_t n = std::min(cut.pieces[p], cut.frames - begin);
        std::vector<const float*> starts;
        for (size_t c = 0; c < cut.channels; ++c) {
            starts.push_back(audio[c].data() + begin);
            peaks[c].add(audio[c].data() + begin, n);
        }
        loudness.add(starts.data(), n);
        begin += n;
    }

    EXPECT_EQ(loudness.loudness(), DSP::loudness(audio, cut.sampleRate));
    for (size_t c = 0; c < cut.channels; ++c) EXPECT_EQ(peaks[c].peak(), DSP::truePeak(audio[c])) << c;
}

const size_t never = SIZE_MAX;

INSTANTIATE_TEST_SUITE_P(
    Cuts, PiecewiseMeasure,
    testing::Values(
        // Shorter than the oversampling filter, and around its length and its groups of 16 points.
        Cut{"oneFrame", 48000, 2, 1, {1}, never}, Cut{"thirtyOneFrames", 48000, 2, 31, {1}, 30},
        Cut{"thirtyTwoFrames", 48000, 2, 32, {5}, 31}, Cut{"fortySevenFrames", 48000, 1, 47, {16}, 46},
        Cut{"hundredFramesInOddPieces", 44100, 2, 100, {3, 13, 29}, 64},
        // Either side of the shortest gated buffer.
        Cut{"oneFrameShortOfABlock", 44100, 2, 17639, {1000}, never},
        Cut{"exactlyOneBlock", 44100, 2, 17640, {4409, 1}, 17639},
        Cut{"oneBlockAtOnce", 48000, 2, 19200, {19200}, 0},
        // Pieces straddling every 100 ms sub-block border, pieces of one frame, pieces of the kernel's
        // stretch and one frame either side.
        Cut{"subBlockBorders", 48000, 2, framesOf(10, 48000) + 123, {4799, 4801}, 250000},
        Cut{"singleFrames", 44100, 2, framesOf(1.3, 44100), {1}, 40000},
        Cut{"stretchSizedPieces", 44100, 3, framesOf(7.3, 44100), {63, 64, 65, 15, 17}, 150000},
        Cut{"irregularPieces", 44100, 3, framesOf(7.3, 44100), {1, 2, 3, 4410, 65536, 31}, never},
        Cut{"fileSizedBlocks", 48000, 2, framesOf(40, 48000) + 7, {65536}, framesOf(40, 48000) + 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PiecewiseMeasure, NothingAddedOrNothingMeasurable) {
    EXPECT_EQ(DSP::LoudnessMeter(2, 48000).loudness(), DSP::nothingToMeasure);
    EXPECT_EQ(DSP::TruePeakMeter().peak(), 0.0f);
    const auto tone = Signals::sine(48000, 48000, 1000, 0.5);
    const float* both[] = {tone.data(), tone.data()};
    for (const double sampleRate : {0.0, 5.0, double(NAN)}) {
        DSP::LoudnessMeter meter(2, sampleRate);
        meter.add(both, tone.size());
        EXPECT_EQ(meter.loudness(), DSP::nothingToMeasure) << sampleRate;
    }
    DSP::LoudnessMeter noChannels(0, 48000);
    noChannels.add(nullptr, 100);
    EXPECT_EQ(noChannels.loudness(), DSP::nothingToMeasure);
}

} // namespace
