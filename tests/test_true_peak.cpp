/*
 * Tests the true-peak measurement against references that share less and less with it. The plain
 * loops redo the 32-tap correlation with every phase, so the public functions and the kernels can
 * be compared with them up to rounding. Those loops read their coefficients from tpPhases() and
 * cannot show that the table is wrong. That is left to the tests of the table itself, to a sine of
 * known peak, and to an interpolation with a far longer window.
 */
#include "dsp/loudness.h"
#include "dsp/true_peak_kernel.h"
#include "dsp/true_peak_phases.h"
#include "support/dsp_signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <thread>

namespace {

using Signals::framesOf;

// Amplitude ratio to decibels: 0.5 gives about -6.02. Zero gives minus infinity, so the silent
// cases are compared with DSP::nothingToMeasure instead.
double dB(double linear) {
    return 20 * std::log10(linear);
}

// The true peak written out plainly: pad with 32 zeros on each side, correlate with every phase in
// float, keep the largest magnitude, starting from the sample peak.
float plainTruePeak(const std::vector<float>& channel) {
    const auto& phases = DSP::tpPhases();
    float peak = 0;
    for (const float x : channel) peak = std::max(peak, std::fabs(x));
    std::vector<float> padded(32, 0.0f);
    padded.insert(padded.end(), channel.begin(), channel.end());
    padded.resize(padded.size() + 32, 0.0f);
    // With n samples the padded length is n + 64, so k runs from 0 to n + 32. The first and last
    // windows hold padding alone, and each sample meets all 32 taps. An empty channel could only
    // produce zeros, so skipping it leaves the peak at 0.
    for (size_t k = 0; k + 32 <= padded.size() && !channel.empty(); ++k)
        for (const auto& phase : phases) {
            float acc = 0;
            for (size_t t = 0; t < 32; ++t) acc += padded[k + t] * phase[t];
            peak = std::max(peak, std::fabs(acc));
        }
    return peak;
}

// The first two uses race: each test runs in a process of its own, so this one really is first.
TEST(TruePeakPhases, FirstUsesMayRace) {
    const auto channel = Signals::noise(5000, 0.8, 9);
    float a = 0, b = 0;
    std::thread first([&] { a = DSP::truePeak(channel); });
    std::thread second([&] { b = DSP::truePeak(channel); });
    first.join();
    second.join();
    // Each thread writes its own variable and both are joined before the read. Equality is exact
    // because the same samples and the same finished table must give the same bits.
    EXPECT_EQ(a, b);
    // One shared table, not a new one for each call.
    EXPECT_EQ(&DSP::tpPhases(), &DSP::tpPhases());
}

TEST(TruePeakPhases, UnitGainDelayAndMirrorSymmetry) {
    const auto& phases = DSP::tpPhases();
    for (const auto& phase : phases) {
        double sum = 0;
        for (const float h : phase) sum += h;
        // Taps that sum to 1 keep a constant signal at its level in every phase. The sum is taken
        // in double so that adding up brings no float error of its own.
        EXPECT_NEAR(sum, 1, 1e-6);
    }
    // Phase 0 is a delay of 16 samples to float precision; the kernels rely on it, and on phase 3
    // being phase 1 reversed and phase 2 being its own mirror image.
    EXPECT_EQ(phases[0][16], 1.0f);
    for (size_t t = 0; t < 32; ++t) {
        if (t != 16) {
            EXPECT_LT(std::fabs(phases[0][t]), 1e-15) << t;
        }
        EXPECT_NEAR(phases[3][t], phases[1][31 - t], 1e-7) << t;
        EXPECT_NEAR(phases[2][t], phases[2][31 - t], 1e-7) << t;
    }
}

// At a quarter of the rate and 45 degrees, every sample lands at 0.5 * 0.707 = 0.354 in magnitude,
// about -9.03 dB, while the wave between the samples reaches 0.5, or -6.02 dB.
TEST(TruePeak, QuarterRateSineAtFortyFiveDegrees) {
    const double sampleRate = 48000;
    std::vector<float> channel(framesOf(10, sampleRate));
    for (size_t j = 0; j < channel.size(); ++j)
        channel[j] = static_cast<float>(
            0.5 * std::sin(static_cast<double>(j) * std::numbers::pi / 2 + std::numbers::pi / 4));
    // The fades at both ends keep an abrupt start or stop from producing an interpolated overshoot
    // above the sine's own peak.
    const size_t ramp = framesOf(0.1, sampleRate);
    for (size_t j = 0; j < ramp; ++j) {
        const float w = static_cast<float>(j) / static_cast<float>(ramp);
        channel[j] *= w;
        channel[channel.size() - 1 - j] *= w;
    }
    float samplePeak = 0;
    for (const float x : channel) samplePeak = std::max(samplePeak, std::fabs(x));
    // Confirms that the samples alone miss the peak by about 3 dB, so the next check can pass only
    // through interpolation.
    EXPECT_LT(dB(samplePeak), -8.9);
    EXPECT_NEAR(DSP::truePeakDB({channel}), -6.02, 0.05);
}

TEST(TruePeak, EmptyAndSilentInputs) {
    EXPECT_EQ(DSP::truePeak({}), 0.0f);
    EXPECT_EQ(DSP::truePeakDB({}), DSP::nothingToMeasure);
    EXPECT_EQ(DSP::truePeakDB({{}, {}}), DSP::nothingToMeasure);
    // Silence both shorter than the 32 taps and much longer.
    EXPECT_EQ(DSP::truePeakDB({std::vector<float>(7), std::vector<float>(100000)}), DSP::nothingToMeasure);
}

TEST(TruePeak, IsTheHighestChannelsAndAtLeastTheSamplePeak) {
    const auto quiet = Signals::noise(3000, 0.1, 1);
    std::vector<float> loud(10, 0.0f);
    loud[4] = -0.75f;
    EXPECT_GE(DSP::truePeak(loud), 0.75f);
    // Both orders are tried, so a result taken from just the first or the last channel would fail.
    EXPECT_EQ(DSP::truePeakDB({quiet, loud}), dB(DSP::truePeak(loud)));
    EXPECT_EQ(DSP::truePeakDB({loud, quiet}), dB(DSP::truePeak(loud)));
}

// Lengths around the kernels' block sizes and the edge handling (31 values and fewer are padded as a
// whole; the first and last 32 outputs see the padding).
class AgainstThePlainLoop : public testing::TestWithParam<size_t> {};

TEST_P(AgainstThePlainLoop, TruePeakAgreesUpToFloatRounding) {
    const size_t n = GetParam();
    for (const unsigned seed : {1u, 2u, 3u}) {
        auto channel = Signals::noise(n, 0.9, seed);
        // A lone spike somewhere decides the peak in a third of the runs.
        if (seed == 3 && n > 0) channel[n * 2 / 3] = -1.3f;
        const float expected = plainTruePeak(channel);
        // The tolerance is relative, about 17 float epsilons, because adding the 32 products in
        // another order rounds differently.
        EXPECT_NEAR(DSP::truePeak(channel), expected, 2e-6 * expected) << "n=" << n << " seed=" << seed;
    }
}

TEST_P(AgainstThePlainLoop, EveryKernelAgreesUpToFloatRounding) {
    const size_t count = GetParam();
    // Output k reads in[k] to in[k + 31], so count outputs need count + 31 values. There is no
    // padding here: the kernels get whole windows only.
    const auto in = Signals::noise(count + 31, 0.9, 4);
    const auto& phases = DSP::tpPhases();
    float expected = 0;
    for (size_t k = 0; k < count; ++k)
        for (const auto& phase : phases) {
            float acc = 0;
            for (size_t t = 0; t < 32; ++t) acc += in[k + t] * phase[t];
            expected = std::max(expected, std::fabs(acc));
        }
    // Starting from 0, not from the sample peak: the kernels must find every phase's largest output.
    EXPECT_NEAR(DSP::TruePeakKernel::portable(in.data(), count, 0), expected, 2e-6 * expected);
#if defined(__x86_64__)
    // The check has to come before the call, since AVX2 instructions fault on a processor without
    // them. The portable result has already been tested when the skip is reached.
    if (DSP::TruePeakKernel::avx2Usable())
        EXPECT_NEAR(DSP::TruePeakKernel::avx2(in.data(), count, 0), expected, 2e-6 * expected);
    else
        GTEST_SKIP() << "this processor has no AVX2/FMA; only the portable kernel was checked";
#endif
}

// For truePeak the value is the number of samples; for the kernels it is the number of outputs.
INSTANTIATE_TEST_SUITE_P(Lengths, AgainstThePlainLoop,
                         testing::Values(1, 2, 7, 8, 15, 16, 17, 30, 31, 32, 33, 63, 64, 65, 97, 128, 129,
                                         1000, 4801));

TEST(TruePeak, NaNSamplesArePassedOver) {
    auto channel = Signals::noise(2000, 0.5, 6);
    // This one sample turns every window that covers it into NaN, 32 of them in each phase.
    channel[700] = NAN;
    const float peak = DSP::truePeak(channel);
    EXPECT_FALSE(std::isnan(peak));
    // Rules out a peak that avoids NaN by dropping the remaining samples too.
    EXPECT_GE(peak, 0.45f);
}

// Band-limited interpolation by brute force: every sample's sinc, Kaiser-windowed over +-256 samples,
// evaluated at 32 points between samples.
double bruteForcePeakDB(const std::vector<float>& x) {
    constexpr int halfWidth = 256;
    constexpr int steps = 32;
    // weight[step][offset + halfWidth] for the point step / steps after a sample, `offset` samples away.
    std::vector<std::vector<double>> weight(steps, std::vector<double>(2 * halfWidth + 1));
    const double i0Beta = std::cyl_bessel_i(0.0, 10.0);
    for (int step = 0; step < steps; ++step)
        for (int offset = -halfWidth; offset <= halfWidth; ++offset) {
            // Distance from the sample to the evaluated point: step 8 and offset 1 give 0.25 - 1 =
            // -0.75.
            const double d = static_cast<double>(step) / steps - offset;
            // At offset -256 any step above 0 lies beyond the half width; without the limit, 1 - r
            // * r would be negative and its root NaN.
            const double r = std::min(1.0, std::fabs(d) / halfWidth);
            const double sinc = d == 0 ? 1 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
            weight[step][offset + halfWidth] =
                sinc * std::cyl_bessel_i(0.0, 10.0 * std::sqrt(1 - r * r)) / i0Beta;
        }
    double peak = 0;
    const int n = static_cast<int>(x.size());
    for (int m = 0; m < n; ++m)
        for (int step = 0; step < steps; ++step) {
            // Offsets are cut to the channel, which treats everything outside it as zero. Step 0
            // gives back the sample itself, so the sample peak is included.
            double sum = 0;
            for (int offset = std::max(-halfWidth, -m); offset <= std::min(halfWidth, n - 1 - m); ++offset)
                sum += x[static_cast<size_t>(m + offset)] * weight[step][offset + halfWidth];
            peak = std::max(peak, std::fabs(sum));
        }
    return dB(peak);
}

struct BandLimited {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    double sampleRate;
    std::vector<std::pair<double, double>> tones; // frequency, amplitude; phases are random
};

class AgainstBruteForce : public testing::TestWithParam<BandLimited> {};

TEST_P(AgainstBruteForce, TruePeakAgreesWithinATenthOfADecibel) {
    const auto& c = GetParam();
    constexpr size_t frames = 2048;
    // A fixed seed, started afresh for each case, keeps a case's phases independent of which other
    // cases run.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    std::vector<float> channel(frames, 0.0f);
    for (const auto& [frequency, amplitude] : c.tones) {
        const auto tone = Signals::sine(frames, c.sampleRate, frequency, amplitude, phase(random));
        for (size_t i = 0; i < frames; ++i) channel[i] += tone[i];
    }
    Signals::softEdges(channel, 400);
    // 0.1 dB is about 1.2 percent in amplitude.
    EXPECT_NEAR(DSP::truePeakDB({channel}), bruteForcePeakDB(channel), 0.1);
}

std::vector<std::pair<double, double>> manyTones() {
    std::mt19937 random(23);
    std::uniform_real_distribution<double> frequency(30, 16000), amplitude(0.005, 0.05);
    std::vector<std::pair<double, double>> tones;
    for (int k = 0; k < 40; ++k) tones.emplace_back(frequency(random), amplitude(random));
    return tones;
}

// The highest tone relative to its rate is 17000 / 44100, about 0.39, below the limit of one half.
INSTANTIATE_TEST_SUITE_P(Signals, AgainstBruteForce,
                         testing::Values(BandLimited{"quarterRate", 48000, {{12000, 0.7}}},
                                         BandLimited{"nearThirdOfRate", 44100, {{15000, 0.5}, {200, 0.3}}},
                                         BandLimited{
                                             "threeTones", 48000, {{997, 0.3}, {5000, 0.3}, {11025, 0.3}}},
                                         BandLimited{"highTone", 44100, {{17000, 0.9}}},
                                         BandLimited{"manyTones", 48000, manyTones()}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
