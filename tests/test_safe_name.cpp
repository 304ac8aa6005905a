#include "audio/audio_io.h"

#include <gtest/gtest.h>

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct NameCase {
    std::string in;
    std::string out;
};

class SafeName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeName, MakesAUsableFileName) {
    EXPECT_EQ(AudioIO::safeName(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeName,
    testing::Values(NameCase{"a/b:c", "a-b-c"}, NameCase{"  ", "Song"},
                    NameCase{"  Blue Monday  ", "Blue Monday"}, NameCase{"\t", "-"}, NameCase{"", "Song"},
                    NameCase{"a\\b\nc\rd\te", "a-b-c-d-e"}, NameCase{"//::", "----"}, NameCase{" / ", "-"},
                    // Space separators of every kind are trimmed, other white space is kept.
                    NameCase{"\u3000\u00a0Song 2\u2003", "Song 2"}, NameCase{"\u00a0\u3000", "Song"},
                    NameCase{"x\u200b", "x\u200b"},
                    // 120 user-perceived characters, however many bytes or code points they take.
                    NameCase{repeat("a", 200), repeat("a", 120)},
                    NameCase{repeat("a", 120), repeat("a", 120)},
                    NameCase{repeat("😀", 130), repeat("😀", 120)},
                    NameCase{repeat("e\u0301", 125), repeat("e\u0301", 120)},
                    NameCase{repeat("🇯🇵", 121), repeat("🇯🇵", 120)},
                    NameCase{repeat("👩‍👩‍👧", 122), repeat("👩‍👩‍👧", 120)},
                    // No trimming after the cut.
                    NameCase{repeat("a", 119) + "  b", repeat("a", 119) + " "}));

} // namespace
