/*
 * Checks the mastering chain from its parts to the whole: shelf filters, tone sections, gain,
 * limiter and fades. Two kinds of check work together. Some state what a listener is promised,
 * such as peak, loudness and untouched samples, within a tolerance; others compare bit for bit
 * with ReferenceMastering, a plain version of the same chain, so that a faster implementation may
 * not change a single sample. DSP::master and DSP::masterInPlace are held to the same expected
 * result, the second with a reload callback and a sink that collects its output. Inputs are
 * generated with fixed parameters within each test, and no state passes between tests.
 */
#include "dsp/loudness.h"
#include "dsp/master.h"
#include "support/dsp_signals.h"
#include "support/reference_master.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <tuple>

namespace {

using Signals::framesOf;
using Signals::SongKind;

// Magnitude response of a section in dB at frequency f.
double responseDB(const DSP::Biquad& q, double sampleRate, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / sampleRate); // z^-1
    // The feedback coefficients stand in the denominator with plus signs, which is the sign
    // convention a section must follow. At 0 Hz z1 is 1 and this becomes (b0 + b1 + b2) / (1 + a1
    // + a2); at half the sample rate z1 is -1.
    const auto h = (q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1);
    return 20 * std::log10(std::abs(h));
}

struct ShelfCase {
    double sampleRate, f0, gainDB;
};

class Shelves : public testing::TestWithParam<ShelfCase> {};

// With 1.5 dB at 150 Hz, the low shelf must give 1.5 dB at 0 Hz, 0.75 dB at 150 Hz and 0 dB at
// half the sample rate; the high shelf mirrors this. Since the three points are exact properties
// of the design, the tolerance only has to cover rounding.
TEST_P(Shelves, FullGainOnTheirSideHalfAtTheCornerNoneOnTheOther) {
    const auto [sampleRate, f0, gainDB] = GetParam();
    const auto low = DSP::lowShelf(sampleRate, f0, gainDB);
    EXPECT_NEAR(responseDB(low, sampleRate, 0), gainDB, 1e-9);
    EXPECT_NEAR(responseDB(low, sampleRate, f0), gainDB / 2, 1e-9);
    EXPECT_NEAR(responseDB(low, sampleRate, sampleRate / 2), 0, 1e-9);
    const auto high = DSP::highShelf(sampleRate, f0, gainDB);
    EXPECT_NEAR(responseDB(high, sampleRate, 0), 0, 1e-9);
    EXPECT_NEAR(responseDB(high, sampleRate, f0), gainDB / 2, 1e-9);
    EXPECT_NEAR(responseDB(high, sampleRate, sampleRate / 2), gainDB, 1e-9);
}

// Cuts as well as boosts are listed, because a negative gain must keep its corner at half the gain
// too. The 12 dB case goes far beyond the tones' own gains, where a wrong corner would show most.
INSTANTIATE_TEST_SUITE_P(Corners, Shelves,
                         testing::Values(ShelfCase{44100, 150, 1.5}, ShelfCase{48000, 6000, -1.0},
                                         ShelfCase{48000, 120, -0.5}, ShelfCase{44100, 7000, 1.5},
                                         ShelfCase{96000, 1000, 12}));

TEST(ToneSections, SectionsPerTone) {
    const double sampleRate = 44100;
    // An empty list means that natural passes through no filter at all, and not through one with
    // zero gain.
    EXPECT_TRUE(DSP::toneSections(DSP::Tone::natural, sampleRate).empty());
    // Exact comparison works because both sides come from the same function with the same
    // arguments; any change of corner or gain in the tone table fails.
    auto same = [](const DSP::Biquad& a, const DSP::Biquad& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    // The position in the list is part of the check, low shelf first. In floating point, running
    // the two sections in the other order would not give the same bits.
    const auto warm = DSP::toneSections(DSP::Tone::warm, sampleRate);
    ASSERT_EQ(warm.size(), 2u);
    EXPECT_TRUE(same(warm[0], DSP::lowShelf(sampleRate, 150, 1.5)));
    EXPECT_TRUE(same(warm[1], DSP::highShelf(sampleRate, 6000, -1.0)));
    const auto bright = DSP::toneSections(DSP::Tone::bright, sampleRate);
    ASSERT_EQ(bright.size(), 2u);
    EXPECT_TRUE(same(bright[0], DSP::lowShelf(sampleRate, 120, -0.5)));
    EXPECT_TRUE(same(bright[1], DSP::highShelf(sampleRate, 7000, 1.5)));
}

TEST(ToneSections, ValueNamesRoundTripAndNothingElseIsATone) {
    // Fails when a tone is added, a reminder to pin its name below as well.
    EXPECT_EQ(DSP::allTones.size(), 3u);
    for (const auto tone : DSP::allTones) EXPECT_EQ(DSP::toneFromValueName(DSP::valueName(tone)), tone);
    // The names are written out because the round trip above would still pass if two names were
    // swapped.
    EXPECT_EQ(DSP::valueName(DSP::Tone::natural), "natural");
    EXPECT_EQ(DSP::valueName(DSP::Tone::warm), "warm");
    EXPECT_EQ(DSP::valueName(DSP::Tone::bright), "bright");
    // Names are matched whole and by case: no empty text, no capital, no trailing space.
    for (const char* text : {"", "Natural", "warm ", "dark"})
        EXPECT_EQ(DSP::toneFromValueName(text), std::nullopt);
}

TEST(MasterSettingsValue, StartStandardNaturalAndCompareEveryField) {
    const DSP::MasterSettings standard;
    EXPECT_TRUE(standard.enabled);
    EXPECT_EQ(standard.tone, DSP::Tone::natural);
    EXPECT_FALSE(standard.loud);
    // The extra parentheses are needed, since the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces. Each of these three lines changes one field only,
    // so a field left out of the comparison is found.
    EXPECT_NE(standard, (DSP::MasterSettings{false, DSP::Tone::natural, false}));
    EXPECT_NE(standard, (DSP::MasterSettings{true, DSP::Tone::warm, false}));
    EXPECT_NE(standard, (DSP::MasterSettings{true, DSP::Tone::natural, true}));
    EXPECT_EQ(standard, (DSP::MasterSettings{true, DSP::Tone::natural, false}));
}

// --- the mastering promises on generated songs ---------------------------------------------------------

using SongCase = std::tuple<SongKind, DSP::Tone, bool>; // kind, tone, loud

// One combination of song, tone and level per test, so that a failure names the combination.
class MasteringPromises : public testing::TestWithParam<SongCase> {};

TEST_P(MasteringPromises, PeakLoudnessAndStatsHold) {
    const auto [kind, tone, loud] = GetParam();
    // The rates alternate so that both are covered without doubling the table.
    const double sampleRate = kind == SongKind::dynamic ? 44100 : 48000;
    const ChannelBuffer song = Signals::song(kind, sampleRate, 6);
    // Kept to show that mastering into new storage leaves its input alone.
    const ChannelBuffer original = song;
    const auto [audio, stats] = DSP::master(song, sampleRate, {true, tone, loud});

    EXPECT_EQ(song, original);
    ASSERT_EQ(audio.size(), song.size());
    for (size_t c = 0; c < audio.size(); ++c) EXPECT_EQ(audio[c].size(), song[c].size());

    const double outPeak = DSP::truePeakDB(audio);
    const double outLoudness = DSP::loudness(audio, sampleRate);
    EXPECT_LE(outPeak, -0.99);
    // The statistics must describe the audio that is returned, so they are compared with fresh
    // measurements of it. A small difference is allowed on the output side; the input loudness
    // below must be the very same number.
    EXPECT_NEAR(stats.outPeakDB, outPeak, 0.05);
    EXPECT_NEAR(stats.outLUFS, outLoudness, 0.1);
    EXPECT_EQ(stats.inLUFS, DSP::loudness(song, sampleRate));

    const double target = loud ? -10 : -14;
    // Positive when the result is louder than asked.
    const double d = outLoudness - target;
    // With no limiting and peaks clear of the ceiling, nothing stands in the way of the target, so
    // it must be met from both sides.
    if (!stats.limited && outPeak < -1.1) {
        EXPECT_LE(std::fabs(d), 0.15);
    } else {
        // Otherwise the result may fall short but not overshoot. Unless the gain was capped, the
        // shortfall is bounded too: a loud master at -10.9 gives d = -0.9 and passes, while a
        // standard one at -14.9 has the same d and fails.
        EXPECT_LE(d, 0.15);
        if (!stats.capped) {
            EXPECT_GE(d, loud ? -1.2 : -0.3);
        }
    }
    if (kind == SongKind::hot) {
        EXPECT_LT(stats.gainDB, 0) << "a song louder than the target is turned down";
    }
    if (kind == SongKind::quiet) {
        // Shows that a quiet song is really lifted; a small gain could meet the peak promise
        // without doing the work.
        EXPECT_GT(stats.gainDB, 15);
    }
}

std::string songCaseName(const testing::TestParamInfo<SongCase>& info) {
    const auto [kind, tone, loud] = info.param;
    // Indexed by the enum's numeric value, so the order must follow SongKind. A kind that is not
    // named here, such as pop, must not join this suite without a new entry.
    const char* kinds[] = {"quiet", "hot", "dynamic"};
    // Gives names such as hot_warm_loud. GoogleTest needs them to be unique and made of letters,
    // digits and underscores.
    return std::string(kinds[static_cast<int>(kind)]) + "_" + std::string(DSP::valueName(tone)) +
           (loud ? "_loud" : "_standard");
}

// Every combination is run: three kinds, three tones and two levels make 18 tests.
INSTANTIATE_TEST_SUITE_P(Songs, MasteringPromises,
                         testing::Combine(testing::Values(SongKind::quiet, SongKind::hot, SongKind::dynamic),
                                          testing::ValuesIn(DSP::allTones), testing::Bool()),
                         songCaseName);

TEST(Mastering, NaturalWithoutLimitingIsTheInputTimesOneGain) {
    const double sampleRate = 48000;
    // A two-tone signal with a low crest factor: at -14 LUFS its peaks stay far below the ceiling.
    auto left = Signals::sine(framesOf(3, sampleRate), sampleRate, 440, 0.01);
    const auto right = Signals::sine(framesOf(3, sampleRate), sampleRate, 880, 0.008);
    const ChannelBuffer song = {left, right};
    // Empty braces take the default settings: enabled, natural and not loud.
    const auto [audio, stats] = DSP::master(song, sampleRate, {});
    // The sample comparison below holds only without limiting, so the test stops here if the
    // limiter stepped in.
    ASSERT_FALSE(stats.limited);
    EXPECT_FALSE(stats.capped);
    // Without tone filters the gain follows directly from the input: a song at -40 LUFS would get
    // 26 dB.
    EXPECT_NEAR(stats.gainDB, -14 - stats.inLUFS, 1e-9);
    EXPECT_NEAR(stats.outLUFS, -14, 0.15);
    // Rounded to float before multiplying, in the same way as the samples are expected to be
    // scaled. Multiplying in double and rounding afterwards could differ in the last bit and fail
    // the exact comparison.
    const auto gain = static_cast<float>(std::pow(10.0, stats.gainDB / 20));
    for (size_t c = 0; c < song.size(); ++c)
        for (size_t i = 0; i < song[c].size(); ++i)
            ASSERT_EQ(audio[c][i], song[c][i] * gain) << c << " " << i;
}

TEST(Mastering, ToneFiltersAreTheSectionsRunInOrder) {
    const double sampleRate = 44100;
    // One tone lies below the low shelves' corners and one above the high shelves', so each
    // section has something to act on. The channels differ in length, so filtering must respect
    // each one's own end.
    const ChannelBuffer song = {Signals::sine(framesOf(2, sampleRate), sampleRate, 100, 0.01),
                                Signals::sine(framesOf(1.5, sampleRate), sampleRate, 9000, 0.01)};
    for (const auto tone : {DSP::Tone::warm, DSP::Tone::bright}) {
        ChannelBuffer toned = song;
        for (auto& channel : toned)
            for (const auto& section : DSP::toneSections(tone, sampleRate))
                DSP::applyBiquad(section, channel);
        const auto [audio, stats] = DSP::master(song, sampleRate, {true, tone, false});
        ASSERT_FALSE(stats.limited);
        // The gain is derived from the loudness after the tone filters and not from that of the
        // input; otherwise the shelves' own change of level would push the result off target.
        EXPECT_NEAR(stats.gainDB, -14 - DSP::loudness(toned, sampleRate), 1e-9);
        const auto gain = static_cast<float>(std::pow(10.0, stats.gainDB / 20));
        for (size_t c = 0; c < song.size(); ++c)
            for (size_t i = 0; i < song[c].size(); ++i)
                ASSERT_EQ(audio[c][i], toned[c][i] * gain) << c << " " << i;
    }
}

TEST(Mastering, QuietInputComesBackUnchanged) {
    const double sampleRate = 44100;
    // The first signal lies above the -70 LUFS gate and so has a real loudness, yet it must still
    // count as too quiet to master. The others have nothing to measure, down to a buffer without
    // channels.
    const ChannelBuffer inputs[] = {
        Signals::both(Signals::sine(framesOf(2, sampleRate), sampleRate, 1000, 0.0008)), // about -62 LUFS
        ChannelBuffer(2, std::vector<float>(framesOf(2, sampleRate))),                   // digital silence
        ChannelBuffer{{}, {}},
        ChannelBuffer{},
    };
    for (const auto& input : inputs) {
        for (const auto tone : DSP::allTones) {
            // A tone and the loud level are asked for, so both filters and gain would show if they
            // were applied.
            const auto [audio, stats] = DSP::master(input, sampleRate, {true, tone, true});
            EXPECT_EQ(audio, input);
            EXPECT_EQ(stats.gainDB, 0);
            EXPECT_FALSE(stats.limited);
            EXPECT_FALSE(stats.capped);
            EXPECT_EQ(stats.inLUFS, DSP::loudness(input, sampleRate));
            // Since the audio is the input, the output figures must be the input's own, exactly.
            EXPECT_EQ(stats.outLUFS, stats.inLUFS);
            EXPECT_EQ(stats.outPeakDB, DSP::truePeakDB(input));
        }
    }
    const auto [audio, stats] = DSP::master({}, sampleRate, {});
    EXPECT_EQ(stats.inLUFS, DSP::nothingToMeasure);
    EXPECT_EQ(stats.outPeakDB, DSP::nothingToMeasure);
}

TEST(Mastering, ChannelsOfUnequalLengthKeepTheirShape) {
    const double sampleRate = 48000;
    ChannelBuffer song = Signals::song(SongKind::dynamic, sampleRate, 3);
    // Leaves the right channel a third of the left's length. It must come back at that length,
    // neither padded to match channel 0 nor read past its end.
    song[1].resize(song[1].size() / 3);
    const auto [audio, stats] = DSP::master(song, sampleRate, {true, DSP::Tone::warm, true});
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].size(), song[0].size());
    EXPECT_EQ(audio[1].size(), song[1].size());
    EXPECT_LE(DSP::truePeakDB(audio), -0.99);
}

// --- the faster chain gives the samples the plain one gave --------------------------------------------

struct SameCase {
    const char* name;
    SongKind kind;
    double sampleRate;
    double seconds;
    size_t shorterRight; // frames the right channel lacks
};

class SameAsThePlainChain : public testing::TestWithParam<SameCase> {};

// Compares one mastering with the reference in its samples and in every statistic. A failed ASSERT
// leaves only this function, so the caller goes on to its next comparison; the text in where tells
// which one failed.
void expectSameMastering(const ChannelBuffer& audio, const DSP::MasterStats& stats,
                         const DSP::Mastered& expected, const std::string& where) {
    // The counts have to match before the loops index the expected audio by them.
    ASSERT_EQ(audio.size(), expected.audio.size()) << where;
    for (size_t ch = 0; ch < audio.size(); ++ch) {
        ASSERT_EQ(audio[ch].size(), expected.audio[ch].size()) << where;
        // Bytes and not values are compared, so even a zero with the opposite sign counts as a
        // difference.
        EXPECT_EQ(std::memcmp(audio[ch].data(), expected.audio[ch].data(), audio[ch].size() * sizeof(float)),
                  0)
            << where << " channel " << ch;
    }
    EXPECT_EQ(stats.inLUFS, expected.stats.inLUFS) << where;
    EXPECT_EQ(stats.outLUFS, expected.stats.outLUFS) << where;
    EXPECT_EQ(stats.outPeakDB, expected.stats.outPeakDB) << where;
    EXPECT_EQ(stats.gainDB, expected.stats.gainDB) << where;
    EXPECT_EQ(stats.limited, expected.stats.limited) << where;
    EXPECT_EQ(stats.capped, expected.stats.capped) << where;
}

// Keeps what the mastering hands over, as a file would: a restart empties it.
struct KeepingSink : DSP::MasteredSink {
    ChannelBuffer kept;
    void add(const ChannelBuffer& song, size_t begin, size_t end) override {
        // Creates the channels on the first call and after a restart; on later calls the size is
        // already right and the kept samples stay.
        kept.resize(song.size());
        for (size_t ch = 0; ch < song.size(); ++ch) {
            // A stretch must begin where the last one ended, or at the channel's end if that comes
            // first. For a right channel of 99999 frames, a stretch beginning at 100000 must find
            // all 99999 already kept.
            EXPECT_EQ(kept[ch].size(), std::min(begin, song[ch].size())) << "a stretch left out";
            const size_t to = std::min(end, song[ch].size());
            // A channel that ended before this stretch adds nothing. Without the test, begin would
            // lie past to and the range would be invalid.
            if (begin < to) kept[ch].insert(kept[ch].end(), song[ch].begin() + begin, song[ch].begin() + to);
        }
    }
    // Stretches from a pass that is given up are out of date. Dropping them means that what
    // remains is the last pass alone, which is what gets compared with the expected audio.
    void restart() override { kept.clear(); }
};

// Both ways of mastering: into new storage, and in place over a song that is reloaded for every pass
// after the first (a hot song needs several), handing the song over while its last pass is measured.
TEST_P(SameAsThePlainChain, EveryToneAndLevelBitForBit) {
    const SameCase& c = GetParam();
    ChannelBuffer song = Signals::song(c.kind, c.sampleRate, c.seconds);
    song[1].resize(song[1].size() - c.shorterRight);
    // Counts over all six combinations of tone and level, since not each of them has to need
    // another pass.
    int reloads = 0;
    for (const auto tone : DSP::allTones)
        for (const bool loud : {false, true}) {
            const DSP::MasterSettings settings{true, tone, loud};
            const DSP::Mastered expected = ReferenceMastering::master(song, c.sampleRate, settings);
            const std::string where = std::string(DSP::valueName(tone)) + (loud ? " loud" : " standard");
            const auto [audio, stats] = DSP::master(song, c.sampleRate, settings);
            expectSameMastering(audio, stats, expected, where);

            // A copy, because it is overwritten by the mastering while the original serves both
            // the reload and the reference.
            ChannelBuffer inPlace = song;
            KeepingSink sink;
            // The caller supplies the song's loudness, measured before the samples are
            // overwritten. The callback must put the original samples back, as each new pass
            // starts from the song and not from the result of the last one.
            const DSP::MasterStats inPlaceStats = DSP::masterInPlace(
                inPlace, c.sampleRate, settings,
                [&](ChannelBuffer& into) {
                    ++reloads;
                    ASSERT_EQ(into.size(), song.size());
                    for (size_t ch = 0; ch < song.size(); ++ch) {
                        // Assigning to a vector with enough capacity keeps its storage. A pointer
                        // that moves would mean that the buffer arrived without its old capacity
                        // and that the song was allocated again.
                        const float* storage = into[ch].data();
                        into[ch].assign(song[ch].begin(), song[ch].end());
                        EXPECT_EQ(into[ch].data(), storage) << "the song's storage is reused";
                    }
                },
                DSP::loudness(song, c.sampleRate), &sink);
            expectSameMastering(inPlace, inPlaceStats, expected, where + " in place");
            // The same samples must have gone through the sink, complete and in order, as ended up
            // in the buffer.
            expectSameMastering(sink.kept, inPlaceStats, expected, where + " handed over");
        }
    if (c.kind == SongKind::dynamic) {
        // Guards the test itself: if no pass ever started again, the reload and the sink's restart
        // would go untried.
        EXPECT_GT(reloads, 0) << "a song whose passes never started again";
    }
}

// Both dynamic cases, the one with the short right channel included, also have to show a reload.
INSTANTIATE_TEST_SUITE_P(Songs, SameAsThePlainChain,
                         testing::Values(SameCase{"pop48k", SongKind::pop, 48000, 4.3, 0},
                                         SameCase{"dynamic44k", SongKind::dynamic, 44100, 3.7, 0},
                                         SameCase{"hot48k", SongKind::hot, 48000, 2.1, 0},
                                         SameCase{"quiet44k", SongKind::quiet, 44100, 2.05, 0},
                                         SameCase{"shortRight48k", SongKind::dynamic, 48000, 2.5, 20001},
                                         SameCase{"halfSecond44k", SongKind::pop, 44100, 0.5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- limiter ---------------------------------------------------------------------------------------------

struct LimiterCut {
    double sampleRate;
    size_t frames;
    size_t shorterRight;
};

class LimiterAsThePlainOne : public testing::TestWithParam<LimiterCut> {};

// Lengths around the limiter's chunks and its look-ahead, rates whose look-ahead is 8 frames or longer
// than a chunk, and a right channel that ends early.
TEST_P(LimiterAsThePlainOne, SameSamplesBitForBit) {
    const auto [sampleRate, frames, shorterRight] = GetParam();
    ChannelBuffer channels = {Signals::noise(frames, 1.0, 11),
                              Signals::noise(frames - shorterRight, 0.6, 12)};
    // Starts at frame 0, so even the one-frame case has something to limit. The step of 997 puts
    // the peaks at shifting places within the 4096-frame chunks.
    for (size_t i = 0; i < frames; i += 997) channels[0][i] = 1.5f; // peaks far above the ceiling
    ChannelBuffer expected = channels;
    const bool expectedLimited = ReferenceMastering::limit(expected, sampleRate, 0.7f);
    EXPECT_EQ(DSP::limit(channels, sampleRate, 0.7f), expectedLimited);
    for (size_t c = 0; c < 2; ++c)
        ASSERT_EQ(std::memcmp(channels[c].data(), expected[c].data(), expected[c].size() * sizeof(float)), 0)
            << c;
}

// At 48 kHz the look-ahead is 240 frames, so the lengths step around 240, 4096 and 4097 + 240. At
// 1000 Hz, 5 ms would be 5 frames and the minimum of 8 takes over; at 2 MHz it is 10000 frames,
// more than two chunks.
INSTANTIATE_TEST_SUITE_P(Cuts, LimiterAsThePlainOne,
                         testing::Values(LimiterCut{48000, 1, 0}, LimiterCut{48000, 9, 0},
                                         LimiterCut{48000, 240, 0}, LimiterCut{48000, 4095, 0},
                                         LimiterCut{48000, 4096, 0}, LimiterCut{48000, 4097 + 240, 0},
                                         LimiterCut{44100, 30011, 777}, LimiterCut{1000, 9000, 0},
                                         LimiterCut{2000000, 50000, 0}));

// --- limiter shapes
// -------------------------------------------------------------------------------------------

TEST(Limiter, AtOrBelowTheCeilingLeavesEverySampleAlone) {
    const float ceiling = 0.8f;
    ChannelBuffer channels = {Signals::noise(20000, 0.8, 1), Signals::noise(20000, 0.3, 2)};
    channels[0][123] = -ceiling; // exactly at the ceiling is not above it
    channels[1][456] = NAN;      // not a number is not above it either
    const ChannelBuffer before = channels;
    EXPECT_FALSE(DSP::limit(channels, 48000, ceiling));
    // Compared as bytes because a NaN is not equal to itself, so comparing values would fail even
    // on an untouched buffer.
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(channels[c].data(), before[c].data(), before[c].size() * sizeof(float)), 0);
    // With no channels or no frames there is no peak to find, and the answer must be false as
    // well.
    ChannelBuffer empty;
    EXPECT_FALSE(DSP::limit(empty, 48000, ceiling));
    ChannelBuffer noFrames = {{}, {}};
    EXPECT_FALSE(DSP::limit(noFrames, 48000, ceiling));
}

// One sample above the ceiling is enough wherever it lies, in any channel, as far as channel 0 goes;
// beyond that, a longer channel's samples are never limited and so never decide anything.
TEST(Limiter, ALoneSampleAboveTheCeilingIsFoundWhereverItLies) {
    struct Lone {
        size_t channel, rightFrames, at;
        bool limited;
    };
    // Frames 4095 and 4096 lie on either side of a chunk's edge and 9999 is the last frame of
    // channel 0. With a right channel of 12000 frames, 9999 still counts and 10000 is the first
    // that does not.
    for (const Lone lone : {Lone{0, 10000, 0, true}, Lone{0, 10000, 4095, true}, Lone{0, 10000, 4096, true},
                            Lone{0, 10000, 9999, true}, Lone{1, 6000, 5999, true}, Lone{1, 12000, 9999, true},
                            Lone{1, 12000, 10000, false}, Lone{1, 12000, 11999, false}}) {
        ChannelBuffer channels = {Signals::noise(10000, 0.5, 7), Signals::noise(lone.rightFrames, 0.5, 8)};
        // A negative peak, so it is found only if the magnitude is compared. The noise around it
        // stays below the ceiling and cannot trigger the limiter.
        channels[lone.channel][lone.at] = -0.9f;
        ChannelBuffer expected = channels;
        // Checks the table against the reference first, so that a wrong expectation is not taken
        // for a fault in the limiter.
        ASSERT_EQ(ReferenceMastering::limit(expected, 48000, 0.8f), lone.limited) << lone.at;
        EXPECT_EQ(DSP::limit(channels, 48000, 0.8f), lone.limited) << lone.channel << " " << lone.at;
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(channels[c].data(), expected[c].data(), expected[c].size() * sizeof(float)),
                      0)
                << lone.channel << " " << lone.at;
    }
}

struct LimiterCase {
    double sampleRate;
    size_t lookAhead; // frames: 5 ms, at least 8
};

class LimiterShape : public testing::TestWithParam<LimiterCase> {};

// A lone peak in a steady signal: nothing changes until lookAhead frames before it, the gain then falls
// along a straight line to exactly what the peak needs, and the peak lands on the ceiling.
TEST_P(LimiterShape, RampsDownAheadOfAPeakAndMeetsTheCeiling) {
    const auto [sampleRate, lookAhead] = GetParam();
    const float ceiling = 0.5f;
    // Farther in than the longest look-ahead tested, 240 frames, so the whole ramp fits before the
    // peak.
    const size_t at = 3000;
    // Long enough after the peak for the 150 ms release to come back close to 1.
    ChannelBuffer channels(2, std::vector<float>(at + static_cast<size_t>(sampleRate), 0.25f));
    // The peak is in the right channel, while the ramp is read from the steady left one: both
    // channels must get the same gain, or the stereo image would shift. The peak needs 0.5 / 1.0,
    // so the left channel falls from 0.25 to 0.125.
    channels[1][at] = -1.0f;
    const ChannelBuffer before = channels;
    ASSERT_TRUE(DSP::limit(channels, sampleRate, ceiling));

    // Written as a sum because at - lookAhead would wrap around in unsigned arithmetic if the
    // look-ahead were ever longer. With 240 frames this covers 0 to 2759.
    for (size_t i = 0; i + lookAhead < at; ++i) ASSERT_EQ(channels[0][i], before[0][i]) << i;
    EXPECT_LT(channels[0][at - lookAhead + 1], 0.25f);
    EXPECT_NEAR(channels[1][at], -ceiling, 1e-6);
    // With 240 frames the gain is still 1 at frame 2760 and reaches 0.5 at 3000, so each step
    // lowers the left channel by 0.125 / 240, about 0.00052.
    for (size_t i = at - lookAhead + 1; i < at; ++i) {
        const float step = channels[0][i - 1] - channels[0][i];
        EXPECT_NEAR(step, (0.25f - 0.125f) / static_cast<float>(lookAhead), 1e-6) << i;
    }
    // Released afterwards, never above the input.
    for (size_t i = 0; i < channels[0].size(); ++i) EXPECT_LE(channels[0][i], before[0][i]);
    // The buffer goes on for one second after the peak, more than six times the release time, so
    // the gain must be nearly back.
    EXPECT_GT(channels[0].back(), 0.24f);
}

// The look-ahead is 5 ms cut down to whole frames: 44100 gives 220.5 and so 220. At 1000 Hz the
// minimum of 8 applies, and 1800 Hz gives 9, just above it.
INSTANTIATE_TEST_SUITE_P(Rates, LimiterShape,
                         testing::Values(LimiterCase{44100, 220}, LimiterCase{48000, 240},
                                         LimiterCase{1000, 8}, LimiterCase{1800, 9}));

TEST(Limiter, EveryLimitedSampleEndsAtOrBelowTheCeiling) {
    const float ceiling = 0.6f;
    ChannelBuffer channels = {Signals::noise(50000, 1.0, 3), Signals::noise(50000, 0.7, 4)};
    channels[1].resize(30000); // a shorter channel is limited as far as it goes
    ASSERT_TRUE(DSP::limit(channels, 44100, ceiling));
    // The small factor allows for rounding, since a sample times its float gain can land a hair
    // above the ceiling.
    for (const auto& channel : channels)
        for (const float x : channel) ASSERT_LE(std::fabs(x), ceiling * 1.000001f);
    EXPECT_EQ(channels[1].size(), 30000u);
}

// --- fade ----------------------------------------------------------------------------------------------

struct FadeCase {
    // The two ramp lengths are the expected results, written out and not computed, so that the
    // test does not share a formula with the code it checks.
    double sampleRate;
    size_t frames;
    size_t nIn, nOut;
};

class Fade : public testing::TestWithParam<FadeCase> {};

TEST_P(Fade, TouchesOnlyItsRamps) {
    const auto [sampleRate, frames, nIn, nOut] = GetParam();
    ChannelBuffer channels = {Signals::noise(frames, 0.9, 5), Signals::noise(frames, 0.9, 6)};
    const ChannelBuffer before = channels;
    DSP::fade(channels, sampleRate);
    for (size_t c = 0; c < 2; ++c) {
        // The ramp starts at exactly 0 and its last step is (nIn - 1) / nIn, for instance 219/220,
        // so frame nIn is the first at full level.
        for (size_t j = 0; j < nIn; ++j)
            ASSERT_EQ(channels[c][j], before[c][j] * (static_cast<float>(j) / static_cast<float>(nIn))) << j;
        for (size_t j = 0; j < nOut; ++j) {
            // Counts back from the last frame, which makes the fade-out the mirror of the fade-in:
            // the last frame is multiplied by 0.
            const size_t i = frames - 1 - j;
            ASSERT_EQ(channels[c][i], before[c][i] * (static_cast<float>(j) / static_cast<float>(nOut))) << i;
        }
        // What lies between the ramps must be bit-for-bit the input. With 101 frames and ramps of
        // 50, that is the single frame 50.
        for (size_t i = nIn; i + nOut < frames; ++i) ASSERT_EQ(channels[c][i], before[c][i]) << i;
        EXPECT_EQ(channels[c].front(), 0.0f);
        EXPECT_EQ(channels[c].back(), 0.0f);
    }
}

// The full ramps are 5 ms and 30 ms: 220 and 1323 frames at 44100 Hz. Each is held to half the
// song, so that they cannot overlap: 500 frames keep the 220 but cut the fade-out to 250, and 2
// frames leave 1 for each.
INSTANTIATE_TEST_SUITE_P(Songs, Fade,
                         testing::Values(FadeCase{44100, 100000, 220, 1323},
                                         FadeCase{48000, 100000, 240, 1440}, FadeCase{44100, 100, 50, 50},
                                         FadeCase{44100, 101, 50, 50}, FadeCase{44100, 500, 220, 250},
                                         FadeCase{44100, 2, 1, 1}));

TEST(FadeEdges, NothingToFadeAndUnequalChannels) {
    // Empty input must simply return; there is no last frame to count back from.
    ChannelBuffer empty;
    DSP::fade(empty, 44100);
    ChannelBuffer noFrames = {{}, {}};
    DSP::fade(noFrames, 44100);
    ChannelBuffer one = {{0.5f}};
    DSP::fade(one, 44100); // half of one frame is no frame
    EXPECT_EQ(one[0][0], 0.5f);

    // The ramps are placed by channel 0. Its fade-out covers frames 8677 to 9999, so a channel of
    // 5000 frames gets the fade-in and ends at full level.
    ChannelBuffer uneven = {std::vector<float>(10000, 1.0f), std::vector<float>(5000, 1.0f)};
    DSP::fade(uneven, 44100);
    EXPECT_EQ(uneven[1].size(), 5000u);
    EXPECT_EQ(uneven[1][0], 0.0f);
    EXPECT_EQ(uneven[1].back(), 1.0f); // the fade-out lies beyond this channel's end
}

} // namespace
