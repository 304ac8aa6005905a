#include "dsp/analysis_parameters.h"
#include "dsp/split.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using DSP::Segment;
namespace P = DSP::AnalysisParameters;

// A take described as stretches of blocks: (seconds, peak). At 48 kHz a 480-frame block is 10 ms.
struct Stretch {
    double seconds;
    float peak;
};

std::vector<float> blocksOf(const std::vector<Stretch>& stretches, double sampleRate = 48000) {
    std::vector<float> peaks;
    for (const auto& s : stretches)
        peaks.insert(peaks.end(), static_cast<size_t>(std::lround(s.seconds * sampleRate / 480)), s.peak);
    return peaks;
}

std::vector<Segment> splitStandard(const std::vector<float>& peaks, double sampleRate = 48000) {
    const auto total = static_cast<int64_t>(peaks.size()) * 480;
    return DSP::split(peaks, P::blockFrames, sampleRate, total, P::thresholdDB, P::minGap, P::minSong);
}

constexpr float loud = 0.5f;
constexpr float quiet = 0.0f;
constexpr int64_t lead = 1440;  // 30 ms at 48 kHz
constexpr int64_t tail = 12000; // 250 ms at 48 kHz

struct SplitCase {
    const char* name;
    std::vector<Stretch> take;
    std::vector<Segment> expected;
};

class SplitTakes : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTakes, GiveTheExpectedSegments) {
    EXPECT_EQ(splitStandard(blocksOf(GetParam().take)), GetParam().expected);
}

// Block indexes below: a stretch's first block is the sum of the blocks before it (100 per second).
INSTANTIATE_TEST_SUITE_P(
    Takes, SplitTakes,
    testing::Values(
        SplitCase{"Empty", {}, {}}, SplitCase{"Silence", {{30, quiet}}, {}},
        SplitCase{"NaNIsSilent", {{30, std::numeric_limits<float>::quiet_NaN()}}, {}},
        SplitCase{
            "OnePassage", {{10, quiet}, {10, loud}, {10, quiet}}, {{1000 * 480 - lead, 2000 * 480 + tail}}},
        SplitCase{"ShortPauseIsBridged",
                  {{5, quiet}, {20, loud}, {0.1, quiet}, {20, loud}, {5, quiet}},
                  {{500 * 480 - lead, 4510 * 480 + tail}}},
        // 20 silent blocks separate: the first segment ends at the middle of the pause, the second
        // starts 30 ms before its sound, so 70 ms of the pause belong to neither.
        SplitCase{"PauseSeparates",
                  {{5, quiet}, {20, loud}, {0.2, quiet}, {20, loud}, {5, quiet}},
                  {{500 * 480 - lead, (2500 + 2520) * 480 / 2}, {2520 * 480 - lead, 4520 * 480 + tail}}},
        SplitCase{
            "NaNPauseSeparates",
            {{5, quiet}, {20, loud}, {0.2, std::numeric_limits<float>::quiet_NaN()}, {20, loud}, {5, quiet}},
            {{500 * 480 - lead, (2500 + 2520) * 480 / 2}, {2520 * 480 - lead, 4520 * 480 + tail}}},
        SplitCase{"IsolatedBlipDropped",
                  {{1, quiet}, {20, loud}, {5, quiet}, {2, loud}, {5, quiet}, {20, loud}, {1, quiet}},
                  {{100 * 480 - lead, 2100 * 480 + tail}, {3300 * 480 - lead, 5300 * 480 + tail}}},
        // 0.5 s after a song and 3 s before the next: joined backwards; the song ends 250 ms after it.
        SplitCase{"BlipJoinsNearerSong",
                  {{1, quiet}, {20, loud}, {0.5, quiet}, {2, loud}, {3, quiet}, {20, loud}, {1, quiet}},
                  {{100 * 480 - lead, 2350 * 480 + tail}, {2650 * 480 - lead, 4650 * 480 + tail}}},
        SplitCase{"EqualGapsJoinForward",
                  {{1, quiet}, {20, loud}, {0.5, quiet}, {2, loud}, {0.5, quiet}, {20, loud}, {1, quiet}},
                  {{100 * 480 - lead, (2100 + 2150) * 480 / 2}, {2150 * 480 - lead, 4400 * 480 + tail}}},
        SplitCase{"OnlyShortSound", {{10, quiet}, {5, loud}, {10, quiet}}, {}},
        // Each join leaves a run that is still short; it is taken up again until it is long enough.
        SplitCase{"ShortRunsChainIntoASong",
                  {{5, quiet}, {3, loud}, {0.5, quiet}, {3, loud}, {0.5, quiet}, {3, loud}, {5, quiet}},
                  {{500 * 480 - lead, 1500 * 480 + tail}}},
        SplitCase{"SoundFromTheFirstBlock", {{10, loud}, {5, quiet}}, {{0, 1000 * 480 + tail}}},
        SplitCase{"SoundToTheEnd", {{5, quiet}, {10, loud}}, {{500 * 480 - lead, 1500 * 480}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Split, ThresholdIsASinglePrecisionComparison) {
    const float threshold = static_cast<float>(std::pow(10.0, -3.0));
    for (const auto& [peak, segments] :
         {std::pair{threshold, size_t{1}}, std::pair{std::nextafter(threshold, 0.0f), size_t{0}}}) {
        auto peaks = blocksOf({{1, quiet}, {10, peak}, {1, quiet}});
        EXPECT_EQ(splitStandard(peaks).size(), segments) << peak;
    }
}

TEST(Split, GapRoundsHalvesAwayFromZero) {
    // 0.25 s at 1000 Hz with 100-frame blocks is 2.5 blocks: 3, so a pause of 2 blocks is bridged and one
    // of 3 is not.
    auto take = [](int pauseBlocks) {
        std::vector<float> peaks(2, 0.0f);
        peaks.insert(peaks.end(), 20, loud);
        peaks.insert(peaks.end(), static_cast<size_t>(pauseBlocks), 0.0f);
        peaks.insert(peaks.end(), 20, loud);
        peaks.insert(peaks.end(), 2, 0.0f);
        return DSP::split(peaks, 100, 1000, static_cast<int64_t>(peaks.size()) * 100, -60, 0.25, 1.0);
    };
    EXPECT_EQ(take(2).size(), 1u);
    EXPECT_EQ(take(3).size(), 2u);
}

TEST(Split, ZeroGapStillNeedsOneSilentBlockBetweenRuns) {
    auto peaks = blocksOf({{1, quiet}, {10, loud}, {0.01, quiet}, {10, loud}, {1, quiet}});
    EXPECT_EQ(DSP::split(peaks, 480, 48000, static_cast<int64_t>(peaks.size()) * 480, -60, 0, 8).size(), 2u);
}

TEST(Split, OneSecondOfSilenceIsTruncatedToWholeBlocks) {
    // At 44.1 kHz one second is 91.875 blocks, so 91: a blip with 92 blocks of silence on each side is
    // isolated and dropped, one with 91 blocks before it joins the song.
    auto take = [](int gapBefore) {
        std::vector<float> peaks(100, 0.0f);
        peaks.insert(peaks.end(), 1000, loud);
        peaks.insert(peaks.end(), static_cast<size_t>(gapBefore), 0.0f);
        peaks.insert(peaks.end(), 100, loud);
        peaks.insert(peaks.end(), 92, 0.0f);
        peaks.insert(peaks.end(), 1000, loud);
        peaks.insert(peaks.end(), 100, 0.0f);
        return DSP::split(peaks, 480, 44100, static_cast<int64_t>(peaks.size()) * 480, -60, 0.15, 8);
    };
    constexpr int64_t tail441 = 11025; // 250 ms at 44.1 kHz
    const auto dropped = take(92);
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].end, 1100 * 480 + tail441);
    const auto joined = take(91);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].end, (1100 + 91 + 100) * 480 + tail441);
}

TEST(Split, UnusableRateGivesNothing) {
    const auto peaks = blocksOf({{10, loud}});
    for (double sampleRate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL})
        EXPECT_TRUE(DSP::split(peaks, 480, sampleRate, 480000, -60, 0.15, 8).empty()) << sampleRate;
    EXPECT_TRUE(DSP::split(peaks, 0, 48000, 480000, -60, 0.15, 8).empty());
}

} // namespace
