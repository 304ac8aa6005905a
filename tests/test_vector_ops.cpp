/*
 * Tests the largest-magnitude search against a scalar loop and on input holding NaN; equality can
 * be exact because taking a maximum rounds nothing.
 */
#include "dsp/vector_ops.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(MaxMagnitude, EqualsThePlainLoopAtEveryLengthAndAlignment) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> samples(300);
    for (auto& x : samples) x = value(random);
    // Four offsets start the data at each float position within a 16-byte block, and length 0 must
    // give 0.
    for (size_t offset = 0; offset < 4; ++offset)
        for (size_t n = 0; n + offset <= samples.size(); ++n) {
            float expected = 0;
            for (size_t i = 0; i < n; ++i) expected = std::max(expected, std::fabs(samples[offset + i]));
            ASSERT_EQ(DSP::maxMagnitude(samples.data() + offset, n), expected) << offset << " " << n;
        }
}

TEST(MaxMagnitude, PassesOverNaNAndFindsNegativePeaks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> samples(40, 0.1f);
    samples[3] = nan;
    samples[17] = -0.75f; // inside the vector lanes
    samples[38] = nan;    // in the scalar tail
    EXPECT_EQ(DSP::maxMagnitude(samples.data(), samples.size()), 0.75f);
    // With nothing but NaN no value ever replaces the starting 0.
    EXPECT_EQ(DSP::maxMagnitude(std::vector<float>(33, nan).data(), 33), 0.0f);
}

} // namespace
