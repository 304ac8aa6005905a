// Whole-length programmes: too slow for the sanitizer pass, so they run in the Release pass only.
#include "dsp/loudness.h"
#include "dsp/master.h"
#include "support/dsp_signals.h"
#include "support/libebur128_reference.h"

#include <gtest/gtest.h>

namespace {

TEST(LongProgramme, TenMinutesAgreeWithLibebur128) {
    const double sampleRate = 44100;
    // A four-minute song, ten seconds of near silence, and the song again with its halves swapped in
    // level, so the gates see every kind of block.
    ChannelBuffer programme = Signals::song(Signals::SongKind::dynamic, sampleRate, 290);
    const ChannelBuffer second = Signals::song(Signals::SongKind::hot, sampleRate, 300);
    for (size_t c = 0; c < 2; ++c) {
        programme[c].resize(programme[c].size() + Signals::framesOf(10, sampleRate), 1e-5f);
        programme[c].insert(programme[c].end(), second[c].begin(), second[c].end());
    }
    ASSERT_EQ(programme[0].size(), Signals::framesOf(600, sampleRate));
    EXPECT_NEAR(DSP::loudness(programme, sampleRate), libebur128Loudness(programme, sampleRate), 0.05);
}

TEST(LongProgramme, FourMinuteSongMastersToItsPromises) {
    const double sampleRate = 48000;
    const ChannelBuffer song = Signals::song(Signals::SongKind::dynamic, sampleRate, 240);
    for (const bool loud : {false, true}) {
        const auto [audio, stats] = DSP::master(song, sampleRate, {true, DSP::Tone::bright, loud});
        EXPECT_LE(DSP::truePeakDB(audio), -0.99);
        const double d = DSP::loudness(audio, sampleRate) - (loud ? -10 : -14);
        EXPECT_LE(d, 0.15);
        if (!stats.capped) {
            EXPECT_GE(d, loud ? -1.2 : -0.3);
        }
    }
}

} // namespace
