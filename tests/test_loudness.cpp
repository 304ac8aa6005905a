/*
 * Holds DSP::loudness to three yardsticks: constants written into the tests, a plain ungated sum,
 * and libebur128. The K-weighting tests come first because plainUngated builds its expected values
 * from the same filters, so it could not show a mistake in them. The tests after that cover the
 * two ways of measuring, ungated below 0.4 seconds and gated from there on, and the inputs that
 * must give DSP::nothingToMeasure. The generators near the end are called through a table of
 * function pointers, and each result is measured by both implementations.
 */
#include "dsp/loudness.h"
#include "dsp/two_section_filter.h"
#include "support/dsp_signals.h"
#include "support/libebur128_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using Signals::framesOf;

// EBU Tech 3341 allows 0.1 LU for integrated loudness; against another implementation of the same
// arithmetic we expect far less.
constexpr double standardTolerance = 0.1;
constexpr double referenceTolerance = 0.05;

// The coefficients are normalised so that a0 is 1, which is why only five numbers describe a
// section. The highpass numerator is compared exactly: 1, -2, 1 adds up to zero, so a constant
// offset is removed completely.
TEST(KWeighting, CoefficientsAt48kHzAreTheStandardsTable) {
    const DSP::Biquad shelf = DSP::kShelf(48000);
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-12);
    const DSP::Biquad highpass = DSP::kHighpass(48000);
    EXPECT_EQ(highpass.b0, 1);
    EXPECT_EQ(highpass.b1, -2);
    EXPECT_EQ(highpass.b2, 1);
    EXPECT_NEAR(highpass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR(highpass.a2, 0.99007225036621, 1e-12);
}

// Both channels of a pair go through the weighting together, in pieces that carry the state on; each must
// come out sample for sample as its own two plain passes give it, at any rate.
TEST(KWeighting, ChannelsWeightedInPairsAreEachChannelsOwnTwoPasses) {
    // The coefficients depend on the rate, so each rate runs the filters with different numbers.
    for (const double sampleRate : {44100.0, 48000.0, 96000.0}) {
        // 30011 frames do not divide evenly by the piece length of 4801: six full pieces cover
        // 28806 frames and a last one of 1205 follows, so a short final piece is tried too.
        const ChannelBuffer pair = {Signals::noise(30011, 0.9, 5),
                                    Signals::sine(30011, sampleRate, 60, 0.7, 0.3)};
        ChannelBuffer expected = pair;
        for (auto& channel : expected) {
            DSP::applyBiquad(DSP::kShelf(sampleRate), channel);
            DSP::applyBiquad(DSP::kHighpass(sampleRate), channel);
        }
        const DSP::TwoSectionFilter weighting(DSP::kShelf(sampleRate), DSP::kHighpass(sampleRate));
        // One state per channel, declared outside the loop: starting each piece from a fresh state
        // would put a filter transient at every 4801st frame.
        DSP::TwoSectionFilter::State a, b;
        ChannelBuffer weighted(2, std::vector<float>(pair[0].size()));
        for (size_t begin = 0; begin < pair[0].size(); begin += 4801) {
            const size_t n = std::min<size_t>(4801, pair[0].size() - begin);
            weighting.runPair(a, b, pair[0].data() + begin, pair[1].data() + begin,
                              weighted[0].data() + begin, weighted[1].data() + begin, n);
        }
        // Compared as bytes, with no tolerance, so even a difference in the last bit of one sample
        // fails.
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(weighted[c].data(), expected[c].data(), expected[c].size() * sizeof(float)),
                      0)
                << sampleRate << " Hz, channel " << c;
    }
}

class ReferenceSine : public testing::TestWithParam<double> {};

// The amplitude is 10^(-23/20). A sine's mean square lies 3.01 dB below its peak level, and
// summing two equal channels adds 3.01 dB back. The weighting's gain of about 0.69 dB at 1 kHz
// cancels the formula's -0.691, which leaves -23.
TEST_P(ReferenceSine, MinusTwentyThreeDBFSAtOneKilohertzIsMinusTwentyThreeLUFS) {
    const double sampleRate = GetParam();
    const auto tone = Signals::sine(framesOf(10, sampleRate), sampleRate, 1000, 0.070794575);
    EXPECT_NEAR(DSP::loudness(Signals::both(tone), sampleRate), -23, standardTolerance);
}

INSTANTIATE_TEST_SUITE_P(Rates, ReferenceSine, testing::Values(44100.0, 48000.0));

// The ungated measure written out plainly: K-weight a copy of each channel in two passes, mean square
// in double, summed over the channels.
double plainUngated(const ChannelBuffer& channels, double sampleRate) {
    // Channels are added with equal weight, so this is right for mono and stereo only. Each is
    // divided by its own length, so callers pass channels of equal length; an empty one would give
    // 0/0.
    double sum = 0;
    // Taken by value, because the filters below work in place and the caller's buffer must stay as
    // it is.
    for (auto channel : channels) {
        DSP::applyBiquad(DSP::kShelf(sampleRate), channel);
        DSP::applyBiquad(DSP::kHighpass(sampleRate), channel);
        double squares = 0;
        for (const float x : channel) squares += static_cast<double>(x) * x;
        sum += squares / static_cast<double>(channel.size());
    }
    // Silence would make this the logarithm of zero, so silent buffers are checked against the
    // sentinel instead.
    return -0.691 + 10 * std::log10(sum);
}

// 0.3 seconds is shorter than one 0.4 second block, so no block can be gated.
TEST(ShortBuffers, AreMeasuredUngatedOverTheWholeBuffer) {
    const double sampleRate = 48000;
    // Mostly silence: a gate would discard it, the ungated mean counts it.
    auto left = Signals::sine(framesOf(0.3, sampleRate), sampleRate, 440, 0.5);
    // Clears the first 12000 of 14400 frames, which leaves 50 ms of tone in the left channel.
    std::fill(left.begin(), left.begin() + static_cast<long>(framesOf(0.25, sampleRate)), 0.0f);
    const ChannelBuffer channels = {left, Signals::sine(framesOf(0.3, sampleRate), sampleRate, 3000, 0.1)};
    EXPECT_NEAR(DSP::loudness(channels, sampleRate), plainUngated(channels, sampleRate), 0.01);
}

// A rate and the block length that belongs to it, written out as a number so that the test does
// not repeat the calculation it checks: 0.4 * 44100 is 17640.
struct GatePathCase {
    double sampleRate;
    size_t frames; // Int(0.4 * sampleRate): the shortest buffer that is gated
};

class BlockBoundary : public testing::TestWithParam<GatePathCase> {};

// At exactly one block the buffer is gated, so a level under the absolute gate measures nothing; one
// frame less and it is measured ungated, whatever its level.
TEST_P(BlockBoundary, ExactlyOneBlockIsGatedOneFrameLessIsNot) {
    const auto [sampleRate, frames] = GetParam();
    const auto quiet = Signals::sine(frames, sampleRate, 1000, 0.0002); // about -74 LUFS
    // Compared exactly: the sentinel is a fixed value and not the result of a measurement.
    EXPECT_EQ(DSP::loudness(Signals::both(quiet), sampleRate), DSP::nothingToMeasure);
    const std::vector<float> shorter(quiet.begin(), quiet.end() - 1);
    // Being under -70 alone could also be true of a sentinel; the comparison with the plain sum is
    // what shows that a real measurement was made.
    EXPECT_LT(DSP::loudness(Signals::both(shorter), sampleRate), -70);
    EXPECT_NEAR(DSP::loudness(Signals::both(shorter), sampleRate),
                plainUngated(Signals::both(shorter), sampleRate), 0.01);

    // With a single block above the absolute gate, the relative gate has nothing to drop, because
    // its threshold lies below that block's own loudness. Gated and ungated measures must
    // therefore agree.
    const auto audible = Signals::sine(frames, sampleRate, 1000, 0.1);
    EXPECT_NEAR(DSP::loudness(Signals::both(audible), sampleRate),
                plainUngated(Signals::both(audible), sampleRate), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Rates, BlockBoundary,
                         testing::Values(GatePathCase{44100, 17640}, GatePathCase{48000, 19200}));

// Only whole sub-blocks of 0.1 seconds count. The signal holds 20 of them and half of another, and
// whatever lies in that half must leave the result untouched.
TEST(LoudnessGating, BurstInTheLastPartialSubBlockIsNotMeasured) {
    const double sampleRate = 44100;
    const size_t measured = framesOf(2.0, sampleRate); // 20 whole sub-blocks
    auto channel = Signals::sine(measured + framesOf(0.05, sampleRate), sampleRate, 1000, 0.05);
    const double before = DSP::loudness(Signals::both(channel), sampleRate);
    // Alternating signs at nearly full scale make the loudest change the tail can hold, so reading
    // even part of it would show.
    for (size_t i = measured; i < channel.size(); ++i) channel[i] = i % 2 ? 0.99f : -0.99f;
    // Exact equality is right here, since the frames that count are the same in both calls.
    EXPECT_EQ(DSP::loudness(Signals::both(channel), sampleRate), before);
}

// The durations fall on both sides of 0.4 seconds, so silence goes through the ungated measure
// (0.0001 and 0.3) as well as the gated one (0.4 and up).
TEST(LoudnessGating, NothingToMeasureGivesTheSentinel) {
    for (const double seconds : {0.0001, 0.3, 0.4, 1.0, 12.5}) {
        const ChannelBuffer silence(2, std::vector<float>(framesOf(seconds, 48000)));
        EXPECT_EQ(DSP::loudness(silence, 48000), DSP::nothingToMeasure) << seconds;
        EXPECT_EQ(DSP::truePeakDB(silence), DSP::nothingToMeasure) << seconds;
    }
    // No channels at all, and then two channels without frames, are different cases: the second
    // has a channel 0 whose length can be asked for.
    EXPECT_EQ(DSP::loudness({}, 48000), DSP::nothingToMeasure);
    EXPECT_EQ(DSP::loudness({{}, {}}, 48000), DSP::nothingToMeasure);
    // Everything under the absolute gate.
    EXPECT_EQ(DSP::loudness(Signals::both(Signals::sine(48000 * 3, 48000, 500, 1e-4)), 48000),
              DSP::nothingToMeasure);
}

// At 5 Hz a tenth of a second is half a frame, so a sub-block would have no length. Zero,
// negative, NaN and infinite rates give no usable length either; in C++, converting such a
// negative, NaN or infinite value to an unsigned size is undefined.
TEST(LoudnessGating, RatesThatCannotHoldASubBlockMeasureNothing) {
    const ChannelBuffer channels = Signals::both(Signals::sine(1000, 48000, 1000, 0.5));
    for (const double sampleRate : {0.0, -48000.0, 5.0, double(NAN), double(INFINITY)})
        EXPECT_EQ(DSP::loudness(channels, sampleRate), DSP::nothingToMeasure) << sampleRate;
}

TEST(LoudnessChannels, AShorterChannelIsReadOnlyAsFarAsItGoes) {
    const double sampleRate = 48000;
    const auto left = Signals::sine(framesOf(3, sampleRate), sampleRate, 1000, 0.3);
    // 1.234 seconds ends inside a sub-block, so the channel runs out partway through one and not
    // neatly at its edge.
    auto right = Signals::sine(framesOf(1.234, sampleRate), sampleRate, 200, 0.3);
    auto padded = right;
    padded.resize(left.size(), 0.0f);
    // The shorter channel counts as ending in silence (the filter's ringing after its end aside).
    EXPECT_NEAR(DSP::loudness({left, right}, sampleRate), DSP::loudness({left, padded}, sampleRate), 0.01);
    // An empty channel adds no energy, so it must measure like a channel that is not there.
    EXPECT_NEAR(DSP::loudness({left, {}}, sampleRate), DSP::loudness({left}, sampleRate), 1e-9);
    // Channel 0 sets the length: a longer second channel is read only that far.
    EXPECT_NEAR(
        DSP::loudness({right, left}, sampleRate),
        DSP::loudness({right, std::vector<float>(left.begin(), left.begin() + right.size())}, sampleRate),
        1e-9);
    // Short buffers too, and an odd number of channels.
    EXPECT_NEAR(DSP::loudness({std::vector<float>(left.begin(), left.begin() + 1000), right, {}}, sampleRate),
                plainUngated({std::vector<float>(left.begin(), left.begin() + 1000),
                              std::vector<float>(right.begin(), right.begin() + 1000)},
                             sampleRate),
                0.01);
}

TEST(MeasurementPurity, MeasuringLeavesTheBufferAsItWas) {
    const double sampleRate = 44100;
    // One length for each way of measuring: 0.2 seconds is ungated, 3 seconds is gated.
    for (const double seconds : {0.2, 3.0}) {
        const ChannelBuffer original = {Signals::noise(framesOf(seconds, sampleRate), 0.9, 1),
                                        Signals::noise(framesOf(seconds, sampleRate), 0.2, 2)};
        const ChannelBuffer channels = original;
        // The results are dropped on purpose; what counts is the comparison with the untouched
        // copy afterwards.
        DSP::loudness(channels, sampleRate);
        DSP::truePeakDB(channels);
        DSP::truePeak(channels[0]);
        EXPECT_EQ(channels, original);
    }
}

// One signal for the comparison with libebur128. The signal is held as a function and not as
// samples, so it is generated when its test runs, at the rate given here. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct Programme {
    const char* name;
    double sampleRate;
    ChannelBuffer (*make)(double sampleRate);
};

ChannelBuffer steppedTones(double sampleRate) {
    // Five tones at five levels, 2 s each: the relative gate drops the quietest.
    ChannelBuffer out(2);
    const double levels[] = {0.3, 0.05, 0.6, 0.002, 0.15};
    const double frequencies[] = {100, 1000, 2500, 6000, 12000};
    for (int k = 0; k < 5; ++k) {
        const auto part = Signals::sine(framesOf(2, sampleRate), sampleRate, frequencies[k], levels[k]);
        out[0].insert(out[0].end(), part.begin(), part.end());
        // The right channel plays the frequencies in reverse order at half the level: while the
        // left has 100 Hz at 0.3, the right has 12000 Hz at 0.15. Mixed-up channels or a wrong
        // weighting curve thus change the sum.
        const auto other =
            Signals::sine(framesOf(2, sampleRate), sampleRate, frequencies[4 - k], levels[k] / 2);
        out[1].insert(out[1].end(), other.begin(), other.end());
    }
    return out;
}

ChannelBuffer noiseBursts(double sampleRate) {
    // Loud noise bursts between quiet passages and digital silence.
    ChannelBuffer out = {Signals::noise(framesOf(7.3, sampleRate), 0.5, 3),
                         Signals::noise(framesOf(7.3, sampleRate), 0.5, 4)};
    for (auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // The burst test comes first, so bursts go on after 5 seconds while the gaps between
            // them turn from quiet to silent. At 4.0 s the factor is 0.01, at 5.5 s it is 0, and
            // at 6.1 s it is 1 again.
            const double envelope = std::fmod(t, 1.5) < 0.4 ? 1 : (t > 5 ? 0 : 0.01);
            channel[i] = static_cast<float>(channel[i] * envelope);
        }
    return out;
}

// Half a second holds just two overlapping blocks, starting at 0 and 0.1 seconds, which is close
// to the least the gated measure can work with.
ChannelBuffer halfSecondChord(double sampleRate) {
    const auto a = Signals::sine(framesOf(0.5, sampleRate), sampleRate, 440, 0.2);
    const auto b = Signals::sine(framesOf(0.5, sampleRate), sampleRate, 660, 0.2);
    return {a, b};
}

ChannelBuffer songWithQuietIntro(double sampleRate) {
    return Signals::song(Signals::SongKind::dynamic, sampleRate, 9);
}

ChannelBuffer monoSpeechLike(double sampleRate) {
    // Syllable-rate amplitude modulation of noise: many blocks near the relative gate.
    auto channel = Signals::noise(framesOf(6, sampleRate), 0.4, 5);
    for (size_t i = 0; i < channel.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The fourth power keeps the factor between 0 and 1 and narrows its peaks. It is 0 at the
        // start, 1 after about 0.15 seconds and 0 again after about 0.3.
        channel[i] = static_cast<float>(channel[i] * std::pow(std::sin(std::numbers::pi * 3.3 * t), 4));
    }
    // A single channel, so the comparison also covers mono, where no second channel adds to the
    // sum.
    return {channel};
}

class AgainstLibebur128 : public testing::TestWithParam<Programme> {};

// The same buffer goes to both implementations, so a difference can only come from the measuring
// and not from the generator.
TEST_P(AgainstLibebur128, IntegratedLoudnessAgrees) {
    const auto& programme = GetParam();
    const ChannelBuffer channels = programme.make(programme.sampleRate);
    EXPECT_NEAR(DSP::loudness(channels, programme.sampleRate),
                libebur128Loudness(channels, programme.sampleRate), referenceTolerance);
}

INSTANTIATE_TEST_SUITE_P(Programmes, AgainstLibebur128,
                         testing::Values(Programme{"steppedTones44k", 44100, steppedTones},
                                         Programme{"steppedTones48k", 48000, steppedTones},
                                         Programme{"noiseBursts44k", 44100, noiseBursts},
                                         Programme{"halfSecondChord48k", 48000, halfSecondChord},
                                         Programme{"songWithQuietIntro48k", 48000, songWithQuietIntro},
                                         Programme{"monoSpeechLike44k", 44100, monoSpeechLike}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
