/*
 * Calls the self-test's functions inside the test process and compares the lines they print, the
 * status they return and the file they write. check prints a line and counts failures in
 * SelfTest::fails; conclude turns that count into the verdict line and the status. The counter is
 * shared by the whole process, so tests that check set it to zero first.
 */
#include "audio/audio_file_reader.h"
#include "selftest/self_test.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

std::string lastLine(const std::string& text) {
    return linesOf(text).back();
}

// The product's checks all pass; a check that can only fail, added here and nowhere else, must turn the
// verdict and the status.
TEST(SelfTest, OneBrokenCheckFailsTheRunWithStatusOne) {
    TempDir dir;
    testing::internal::CaptureStdout();
    SelfTest::fails = 0;
    SelfTest::runChecks(dir.path());
    SelfTest::check("deliberately broken check", false, "injected by the test");
    // conclude prints the verdict, so it has to run before the captured output is fetched.
    const int status = SelfTest::conclude();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lastLine(out), "SELFTEST FAILED 1");
    EXPECT_NE(out.find("\nFAIL deliberately broken check  [injected by the test]\n"), std::string::npos);
}

TEST(SelfTest, StatusCountsFailuresUpToOneHundred) {
    const struct {
        // The status stops at 100 while the printed count does not: 150 failures give status 100
        // and "SELFTEST FAILED 150".
        int failing;
        int status;
    } cases[] = {{0, 0}, {2, 2}, {100, 100}, {150, 100}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        SelfTest::fails = 0;
        SelfTest::check("passing", true);
        for (int i = 0; i < c.failing; ++i) SelfTest::check("failing", false);
        const int status = SelfTest::conclude();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(lastLine(out),
                  c.failing == 0 ? "SELFTEST OK" : "SELFTEST FAILED " + std::to_string(c.failing));
    }
}

TEST(SelfTest, CheckLinesCarryTheirDetailOnlyWhenThereIsOne) {
    testing::internal::CaptureStdout();
    SelfTest::fails = 0;
    SelfTest::check("a", true);
    SelfTest::check("b", false, "x y");
    SelfTest::check("c", true, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PASS a\nFAIL b  [x y]\nPASS c\n");
    EXPECT_EQ(SelfTest::fails, 1);
}

TEST(SelfTest, WritesCafAsStereoFloat) {
    TempDir dir;
    const ChannelBuffer audio = {{0.5f, -1.25f, 1e-7f}, {0.0f, 0.75f, -0.5f}};
    SelfTest::writeCAF(dir / "a.caf", audio, 44100);
    const auto probe =
        runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate",
                    "-of", "csv=p=0", (dir / "a.caf").string()});
    // ffprobe prints the fields in its own order, the rate before the channels, whatever order was
    // asked for.
    EXPECT_EQ(probe.out, "pcm_f32le,44100,2\n");
    AudioFileReader reader(dir / "a.caf");
    std::vector<float> interleaved(6);
    ASSERT_EQ(reader.read(interleaved.data(), 3), 3);
    // Three frames of two channels, left before right. -1.25 is beyond full scale and must come
    // back unclipped.
    EXPECT_EQ(interleaved, (std::vector<float>{0.5f, 0.0f, -1.25f, 0.75f, 1e-7f, -0.5f}));
    EXPECT_THROW(SelfTest::writeCAF(dir / "missing" / "a.caf", audio, 44100), std::exception);
}

} // namespace
