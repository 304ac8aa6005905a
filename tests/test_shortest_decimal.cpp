/*
 * Checks the text shortestDecimal gives for a double, first against a table of exact strings, then
 * by a round trip in which random finite values and four chosen ones must come back unchanged
 * through parseDecimal. The table also holds nan and the infinities, which the round trip leaves
 * out.
 */
#include "app/shortest_decimal.h"
#include "strings/decimal_text.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

struct DecimalCase {
    double value;
    const char* text;
};

class ShortestDecimal : public testing::TestWithParam<DecimalCase> {};

// Comparing text tells -0.0 from 0.0, which compare equal as doubles.
TEST_P(ShortestDecimal, WritesTheShortestFormWithAFraction) {
    EXPECT_EQ(shortestDecimal(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestDecimal,
    testing::Values(DecimalCase{213.0, "213.0"}, DecimalCase{187.5, "187.5"}, DecimalCase{48000.0, "48000.0"},
                    DecimalCase{44100.0, "44100.0"}, DecimalCase{0.0, "0.0"}, DecimalCase{-0.0, "-0.0"},
                    DecimalCase{0.1, "0.1"}, DecimalCase{215.3, "215.3"}, DecimalCase{-2.5, "-2.5"},
                    DecimalCase{1.0 / 3.0, "0.3333333333333333"}, DecimalCase{2.5e-7, "0.00000025"},
                    DecimalCase{1e21, "1000000000000000000000.0"},
                    DecimalCase{std::numeric_limits<double>::quiet_NaN(), "nan"},
                    DecimalCase{std::numeric_limits<double>::infinity(), "inf"},
                    DecimalCase{-std::numeric_limits<double>::infinity(), "-inf"}));

TEST(ShortestDecimalRoundTrip, ReadsBackToTheSameDouble) {
    std::mt19937_64 random(7);
    // The ends of the range make the longest texts, since no exponent is written; 0.1 + 0.2 is
    // 0.30000000000000004, which needs 17 digits.
    std::vector<double> values{std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(), 0.1 + 0.2};
    for (int i = 0; i < 2000; ++i) {
        double value = 0;
        do {
            // Random bits spread over all exponents, tiny and huge alike. An exponent of all ones,
            // about 1 draw in 2048, is NaN or infinity and is drawn again.
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        values.push_back(value);
    }
    for (const double value : values) {
        const auto text = shortestDecimal(value);
        ASSERT_NE(text.find('.'), std::string::npos) << text;
        EXPECT_EQ(parseDecimal(text), value) << text;
    }
}

} // namespace
