#include "audio/audio_io.h"
#include "support/repeat.h"

#include <gtest/gtest.h>

namespace {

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
                    NameCase{repeat("a", 119) + "  b", repeat("a", 119) + " "},
                    // A leading dot would hide the file: dots and spaces go from the front, however mixed.
                    NameCase{"...Baby One More Time", "Baby One More Time"}, NameCase{" . .x. ", "x."},
                    NameCase{"..", "Song"}, NameCase{"./x", "-x"}, NameCase{".\u3000.Tab", "Tab"}));

struct BytesCase {
    std::string in;
    size_t maxBytes;
    std::string out;
};

class SafeNameInBytes : public testing::TestWithParam<BytesCase> {};

// A file name is at most 255 bytes; a user-perceived character is never cut apart to fit, the name keeps
// as much of itself as fits.
TEST_P(SafeNameInBytes, KeepsTheLongestHeadOfWholeCharactersThatFits) {
    const std::string name = AudioIO::safeName(GetParam().in, GetParam().maxBytes);
    EXPECT_EQ(name, GetParam().out);
    EXPECT_LE(name.size(), GetParam().maxBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeNameInBytes,
    testing::Values(
        BytesCase{repeat("東", 120), 245, repeat("東", 81)}, // 3 bytes each
        BytesCase{repeat("東", 81), 243, repeat("東", 81)},  // exactly full
        // 4 bytes each
        BytesCase{repeat("😀", 120), 245, repeat("😀", 61)},
        BytesCase{repeat("e\u0301", 120), 245, repeat("e\u0301", 81)}, // never e without its accent
        BytesCase{"a" + repeat("\u0301", 130), 244, "Song"},           // one character longer than the room
        BytesCase{repeat("🇯🇵", 40), 245, repeat("🇯🇵", 30)},            // a flag is two letters of 4 bytes
        BytesCase{repeat("👩‍👩‍👧", 30), 245, repeat("👩‍👩‍👧", 13)}, // 18 bytes each
        BytesCase{"..." + repeat("x", 300), 245, repeat("x", 120)}, BytesCase{"Intro", 3, "Int"}));

} // namespace
