/*
 * Checks how text from the command line is read: lookups in a captured argument line, plain
 * decimal numbers and recording durations. Each Args test captures its own line first, since
 * lookups search the line captured last. The number and duration tests run tables that pair a text
 * with its value, or with an empty optional where the text must be refused.
 */
#include "app/arguments.h"
#include "app/record_options.h"
#include "strings/decimal_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The vector ends with this call, while the string literals it points to last. No null pointer
// follows the last one, so the count alone marks the end.
void captureLine(std::vector<const char*> line) {
    Args::capture(static_cast<int>(line.size()), line.data());
}

TEST(ArgValue, LooksOnlyAtTheFirstOccurrence) {
    captureLine({"tidemark", "--taptest", "3", "/tmp/a.caf", "--taptest", "9", "x", "y", "z"});
    EXPECT_EQ(Args::argValue("--taptest", 1), "3");
    // The offset counts from the key itself: the key is at position 1, so offset 2 is position 3.
    EXPECT_EQ(Args::argValue("--taptest", 2), "/tmp/a.caf");
    EXPECT_EQ(Args::argValue("--taptest", 3), "--taptest");
    EXPECT_EQ(Args::argValue("--taptest", 4), "9");

    captureLine({"tidemark", "--taptest", "3", "/tmp/a.caf"});
    // Offset 3 would be position 4, just past the four strings.
    EXPECT_EQ(Args::argValue("--taptest", 3), std::nullopt);
    captureLine({"tidemark", "--taptest", "3", "--analyze", "--taptest", "1", "2", "3"});
    // The later occurrence has three values of its own, yet the first one decides, and its third
    // follower is the key again.
    EXPECT_EQ(Args::argValue("--taptest", 3), "--taptest");
}

TEST(ArgValue, ValueMayLookLikeAnOptionAndLastKeyHasNone) {
    captureLine({"tidemark", "--analyze", "--measure"});
    EXPECT_EQ(Args::argValue("--analyze", 1), "--measure");
    EXPECT_EQ(Args::argValue("--measure", 1), std::nullopt);
    EXPECT_EQ(Args::argValue("--missing", 1), std::nullopt);
    EXPECT_EQ(Args::argValue("tidemark", 1), "--analyze"); // the program path is position 0
}

TEST(ArgPresence, WholeStringCaseSensitive) {
    captureLine({"tidemark", "--wait", "--Selftest", "--dump-strings=1"});
    EXPECT_TRUE(Args::has("--wait"));
    // Neither a different case nor the part before an equals sign counts as a match.
    EXPECT_FALSE(Args::has("--selftest"));
    EXPECT_FALSE(Args::has("--dump-strings"));
}

struct NumberCase {
    const char* text;
    std::optional<double> value;
};

class NumberRule : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberRule, ReadsWholeDecimalLiteralsOnly) {
    const auto& c = GetParam();
    const auto got = parseDecimal(c.text);
    // Stops here on a mismatch, so that an empty result is not dereferenced below.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (c.value) {
        EXPECT_EQ(*got, *c.value) << c.text;
    }
}

// Overflow gives an infinity and underflow gives 0, but the words inf and nan are refused, as are
// blanks, hexadecimal and an exponent without digits.
INSTANTIATE_TEST_SUITE_P(Cases, NumberRule,
                         testing::Values(NumberCase{"5", 5.0}, NumberCase{"-2.5", -2.5},
                                         NumberCase{"+3", 3.0}, NumberCase{"1e3", 1000.0},
                                         NumberCase{"1.5E-2", 0.015}, NumberCase{".5", 0.5},
                                         NumberCase{"7.", 7.0}, NumberCase{"0.1", 0.1},
                                         NumberCase{"1e999", HUGE_VAL}, NumberCase{"-1e999", -HUGE_VAL},
                                         NumberCase{"1e-999", 0.0}, NumberCase{"", std::nullopt},
                                         NumberCase{" 5", std::nullopt}, NumberCase{"5 ", std::nullopt},
                                         NumberCase{"5s", std::nullopt}, NumberCase{"abc", std::nullopt},
                                         NumberCase{"0x10", std::nullopt}, NumberCase{"inf", std::nullopt},
                                         NumberCase{"nan", std::nullopt}, NumberCase{"1e", std::nullopt},
                                         NumberCase{".", std::nullopt}, NumberCase{"--1", std::nullopt},
                                         NumberCase{"1,5", std::nullopt}, NumberCase{"+", std::nullopt}));

} // namespace

TEST(RecordDuration, ReadsSecondsUnitsAndClocksAndRefusesTheRest) {
    // Clock fields weigh 3600, 60 and 1, so 1:30:00 is 5400. The first may pass 59, as in 100:00,
    // but 1:60 and the single digit in 1:5 are refused. Zero, negative and infinite lengths are
    // refused too, even 1e999s, whose number parseDecimal accepts.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"90", 90},    {"90s", 90},       {"45m", 2700},    {"2h", 7200},    {"1.5h", 5400},
        {"5:00", 300}, {"1:30:00", 5400}, {"100:00", 6000}, {"0.5", 0.5},    {"1h30m", {}},
        {"0", {}},     {"-3", {}},        {"0s", {}},       {"", {}},        {"s", {}},
        {"90 s", {}},  {"1:60", {}},      {"1:5", {}},      {"1:2:3:4", {}}, {"1:-30", {}},
        {":30", {}},   {"1:30.5", {}},    {"inf", {}},      {"1e999s", {}},  {"3d", {}},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(parseDuration(text), seconds) << text;
}
