/*
 * Runs the built program with --selftest and checks its output, its exit status and the files it
 * leaves. The output is cut into lines, and for a full run each line is reduced to the name of its
 * check and compared with a list built here in the order of the run. The other tests cover the
 * folder the program works in: a temporary one when none is given, and one that cannot be created.
 */
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>

// The self-test run by the program: a dozen seconds in a Release build, minutes under the sanitizers,
// which cover its code through test_self_test already.
namespace {

// Every check name of a passing run, in order.
std::vector<std::string> expectedCheckNames() {
    // The list has 174 entries: 78 for each of the two sample rates, then 6 for the playlist, 6
    // for the gate table and 6 at the end, the verdict included. A check that is added, renamed or
    // moved in the program has to be changed here too.
    std::vector<std::string> names;
    for (const char* sampleRate : {"44100", "48000"}) {
        names.push_back(std::string("== fs ") + sampleRate);
        names.insert(names.end(),
                     {"loudness of -23 dBFS 1 kHz sine = -23 LUFS", "true peak finds the inter-sample crest",
                      "take reads back", "splits into 3 songs (blip dropped, 80 ms pause kept)",
                      "song lengths", "songs do not overlap"});
        for (const char* n : {"1", "2", "3"}) {
            for (const char* tone : {"natural", "warm", "bright"}) {
                for (const char* level : {"std", "loud"}) {
                    const std::string base = std::string("song ") + n + " " + tone + " " + level;
                    // Three songs, three tones and two levels make 18 masters per sample rate,
                    // with these three checks each.
                    for (const char* what :
                         {": true peak <= -1 dBTP", ": loudness on target", ": reported stats match"})
                        names.push_back(base + what);
                    // Only one of the six masters of a song is written to files, in five formats:
                    // 15 names per sample rate.
                    if (std::string(tone) == "natural" && std::string(level) == "std") {
                        names.push_back(base + ": wav written");
                        names.push_back(base + ": m4a written");
                        names.push_back(base + ": flac written");
                        names.push_back(base + ": opus written");
                        names.push_back(base + ": mp3 written");
                    }
                }
            }
        }
        names.push_back("mastering off keeps the samples");
        names.push_back("control: raw hot song is over -1 dBTP (checker can fail)");
    }
    names.insert(names.end(),
                 {"gapless playlist: silence alone finds 1 song",
                  "gapless playlist: title changes cut it into 3", "cuts land on the joins (within 50 ms)",
                  "each song gets its own title", "no titles: nothing changes",
                  "short title flicker does not make a tiny song"});
    // The texts hold the quiet frames, the buffer size and the frames expected back, which is
    // never more than 1000.
    for (const char* gate :
         {"0 quiet frames in 256-frame buffers -> 0", "300 quiet frames in 256-frame buffers -> 300",
          "1000 quiet frames in 256-frame buffers -> 1000", "5000 quiet frames in 256-frame buffers -> 1000",
          "5001 quiet frames in 333-frame buffers -> 1000",
          "48000 quiet frames in 512-frame buffers -> 1000"})
        names.push_back(std::string("gate: ") + gate + " of pre-roll, in order, then the sound");
    names.insert(names.end(),
                 {"gate: already open passes silence straight through",
                  "strings: every text exists in all 8 languages (103 texts)",
                  "strings: placeholders match across languages",
                  "strings: system language picks the right table", "safe file names", "SELFTEST OK"});
    return names;
}

// A check line without its "PASS " and its detail.
std::string checkName(const std::string& line) {
    // "PASS song lengths  [detail]" becomes "song lengths". Headings and the verdict have no "PASS
    // " and stay as they are; without a detail, find gives npos and substr keeps the whole name.
    std::string name = line.starts_with("PASS ") ? line.substr(5) : line;
    return name.substr(0, name.find("  ["));
}

TEST(SelfTestMode, PassesEveryCheckInOrderAndLeavesItsFiles) {
    TempDir dir;
    // Two levels that do not exist yet, so the program has to create the parent as well.
    const auto work = dir / "work" / "deeper";
    const auto result = runTidemark({"--selftest", work.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> names;
    for (const auto& line : linesOf(result.out)) {
        // Reports a failed check with its detail, which the comparison of names below could not
        // show.
        EXPECT_FALSE(line.starts_with("FAIL")) << line;
        names.push_back(checkName(line));
    }
    EXPECT_EQ(names, expectedCheckNames());
    // A sample of the files, not all of them: both takes and each of the five formats, across the
    // songs and sample rates.
    for (const char* file : {"take-44100.caf", "take-48000.caf", "song1-44100.wav", "song3-48000.m4a",
                             "song2-44100.flac", "song1-44100.opus", "song2-48000.mp3"})
        EXPECT_TRUE(std::filesystem::exists(work / file)) << file;
}

TEST(SelfTestMode, ByDefaultWorksInAPrivateTemporaryFolderThatGoesAfterwards) {
    TempDir tmp;
    // TMPDIR is handed to the program alone, so its temporary folder is made inside tmp, where
    // anything left over would be seen.
    const auto result = runTidemark({"--selftest"}, {{"TMPDIR", tmp.path().string()}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(linesOf(result.out).back(), "SELFTEST OK");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(SelfTestMode, AFolderThatCannotBeMadeFailsOnlyTheFileChecks) {
    TempDir dir;
    // An empty plain file in place of the parent folder, below which no folder can be created.
    writeBytes(dir / "plain", "");
    const auto result = runTidemark({"--selftest", (dir / "plain" / "work").string()});
    EXPECT_EQ(result.status, 2);
    const auto lines = linesOf(result.out);
    int threw = 0;
    for (const auto& line : lines) {
        if (line.starts_with("FAIL")) {
            // No check may fail on its own; the only failures allowed are the two exceptions
            // reported by the pipeline, and the status is their number.
            EXPECT_TRUE(line.starts_with("FAIL pipeline threw  [")) << line;
            ++threw;
        }
    }
    EXPECT_EQ(threw, 2);
    EXPECT_EQ(lines.back(), "SELFTEST FAILED 2");
    // A check that runs after the pipeline still passes, so the exceptions did not end the run.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PASS safe file names"), lines.end());
}

} // namespace
