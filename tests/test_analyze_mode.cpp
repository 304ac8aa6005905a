#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

namespace {

constexpr int sampleRate = 48000;

// A take of stretches (seconds, amplitude of a 440 Hz square wave, so that every 10 ms block has exactly
// that peak; 0 is digital silence), as a float CAF.
std::filesystem::path writeTake(const TempDir& dir, const std::vector<std::pair<double, float>>& stretches) {
    ChannelBuffer take(2);
    for (const auto& [seconds, amplitude] : stretches) {
        const auto frames = static_cast<size_t>(seconds * sampleRate);
        for (size_t i = 0; i < frames; ++i) {
            const float x =
                std::sin(2 * M_PI * 440 * static_cast<double>(i) / sampleRate) < 0 ? -amplitude : amplitude;
            take[0].push_back(x);
            take[1].push_back(x);
        }
    }
    const auto file = dir / "take.caf";
    writeSoundFile(file, take, sampleRate, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    return file;
}

TEST(AnalyzeMode, OnePassageInSilence) {
    TempDir dir;
    const auto take = writeTake(dir, {{20, 0}, {20, 0.5f}, {20, 0}});
    const auto result = runTidemark({"--analyze", take.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(linesOf(result.out), (std::vector<std::string>{
                                       "ANALYZE songs=1 bySilenceOnly=1 marks=0",
                                       "SONG 1 start=19.970 end=40.250 len=20.280 name=(none)",
                                   }));
}

TEST(AnalyzeMode, ATakeCutShortGivesEverythingItHolds) {
    // The writer died 20 s after it last updated the header, in the middle of a frame: the header counts
    // the first 40 s, the file holds almost 60.
    TempDir whole, counted;
    const auto full = writeTake(whole, {{20, 0}, {20, 0.5f}, {20, 0}});
    const auto take = writeTake(counted, {{20, 0}, {20, 0.5f}});
    std::ifstream in(full, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::ofstream(take, std::ios::binary | std::ios::app) << bytes.substr(
        std::filesystem::file_size(take), bytes.size() - std::filesystem::file_size(take) - 3);
    const auto result = runTidemark({"--analyze", take.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(linesOf(result.out), (std::vector<std::string>{
                                       "ANALYZE songs=1 bySilenceOnly=1 marks=0",
                                       "SONG 1 start=19.970 end=40.250 len=20.280 name=(none)",
                                   }));
}

TEST(AnalyzeMode, SilenceOnlyPrintsTheSummary) {
    TempDir dir;
    const auto result = runTidemark({"--analyze", writeTake(dir, {{30, 0}}).string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ANALYZE songs=0 bySilenceOnly=0 marks=0\n");
}

TEST(AnalyzeMode, TitlesCutGaplessMusicAndNameTheSongs) {
    TempDir dir;
    // 60 s without a pause, titles changing at 20 s and 45 s on a clock that starts 100 s earlier.
    const auto take = writeTake(dir, {{60, 0.5f}});
    writeBytes(dir / "marks.tsv", "100.2\tFirst\tx\t20\n120\tSecond\tx\t25\n145\tThird\n");
    const auto result = runTidemark(
        {"--analyze", take.string(), "--titles", (dir / "marks.tsv").string(), "--titles-origin", "100"});
    EXPECT_EQ(result.status, 0);
    // Equal peaks everywhere: each cut lands in the middle of the first block of its window.
    EXPECT_EQ(linesOf(result.out), (std::vector<std::string>{
                                       "ANALYZE songs=3 bySilenceOnly=1 marks=3",
                                       "SONG 1 start=0.000 end=18.005 len=18.005 name=First",
                                       "SONG 2 start=18.005 end=43.005 len=25.000 name=Second",
                                       "SONG 3 start=43.005 end=60.000 len=16.995 name=Third",
                                   }));
}

TEST(AnalyzeMode, OneMarkNamesWithoutCuttingAndUnusableTitleOptionsAreIgnored) {
    TempDir dir;
    const auto take = writeTake(dir, {{1, 0}, {20, 0.5f}, {3, 0}, {20, 0.5f}, {1, 0}});
    writeBytes(dir / "one.tsv", "30\tLate Title\n");
    ASSERT_EQ(mkfifo((dir / "fifo.tsv").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        // The mark reaches back to the start of the take, so it names both songs.
        {{"--titles", (dir / "one.tsv").string()},
         {"ANALYZE songs=2 bySilenceOnly=2 marks=1",
          "SONG 1 start=0.970 end=21.250 len=20.280 name=Late Title",
          "SONG 2 start=23.970 end=44.250 len=20.280 name=Late Title"}},
        // An origin that is no number counts as 0.
        {{"--titles", (dir / "one.tsv").string(), "--titles-origin", "10s"},
         {"ANALYZE songs=2 bySilenceOnly=2 marks=1",
          "SONG 1 start=0.970 end=21.250 len=20.280 name=Late Title",
          "SONG 2 start=23.970 end=44.250 len=20.280 name=Late Title"}},
        {{"--titles", (dir / "missing.tsv").string()},
         {"ANALYZE songs=2 bySilenceOnly=2 marks=0", "SONG 1 start=0.970 end=21.250 len=20.280 name=(none)",
          "SONG 2 start=23.970 end=44.250 len=20.280 name=(none)"}},
        // A FIFO without a writer would block a plain open forever; /dev/zero would be read without end.
        {{"--titles", (dir / "fifo.tsv").string()},
         {"ANALYZE songs=2 bySilenceOnly=2 marks=0", "SONG 1 start=0.970 end=21.250 len=20.280 name=(none)",
          "SONG 2 start=23.970 end=44.250 len=20.280 name=(none)"}},
        {{"--titles", "/dev/zero"},
         {"ANALYZE songs=2 bySilenceOnly=2 marks=0", "SONG 1 start=0.970 end=21.250 len=20.280 name=(none)",
          "SONG 2 start=23.970 end=44.250 len=20.280 name=(none)"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--analyze", take.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = runTidemark(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(linesOf(result.out), c.expected) << c.extra.back();
    }
}

TEST(AnalyzeMode, BadFilesPrintTheFailedLine) {
    TempDir dir;
    writeBytes(dir / "empty.caf", "");
    writeBytes(dir / "notes.wav", "not audio at all\n");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo.caf").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.caf");
    for (const char* name : {"missing.caf", "empty.caf", "notes.wav", "folder", "fifo.caf", "zero.caf"}) {
        const auto result = runTidemark({"--analyze", (dir / name).string()});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.err, "") << name;
        const auto lines = linesOf(result.out);
        ASSERT_EQ(lines.size(), 1u) << result.out;
        EXPECT_EQ(lines[0].rfind("ANALYZE failed: ", 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), std::string("ANALYZE failed: ").size() + 4) << lines[0];
    }
}

TEST(AnalyzeMode, CompressedFilesCutShortAnalyseWhatTheyHoldQuietly) {
    // The decoders of damaged files warn on standard error unless told not to. An M4A file keeps its
    // index at the front here: one cut before the index it keeps at its end holds nothing to read.
    TempDir dir;
    const auto take = writeTake(dir, {{5, 0.5f}, {1, 0}});
    for (const std::vector<std::string>& codec :
         {std::vector<std::string>{"-c:a", "libmp3lame", "-b:a", "128k", "whole.mp3"},
          std::vector<std::string>{"-c:a", "libvorbis", "whole.ogg"},
          std::vector<std::string>{"-c:a", "aac", "-movflags", "+faststart", "whole.m4a"},
          std::vector<std::string>{"-c:a", "flac", "whole.flac"}}) {
        const auto whole = dir / codec.back();
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-i", take.string()};
        command.insert(command.end(), codec.begin(), codec.end() - 1);
        command.push_back(whole.string());
        ASSERT_EQ(runProgram(command).status, 0);
        const auto cut = dir / ("cut-" + codec.back());
        std::filesystem::copy_file(whole, cut);
        std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);
        for (const auto& file : {whole, cut}) {
            const auto result = runTidemark({"--analyze", file.string()});
            EXPECT_EQ(result.status, 0) << file << ": " << result.out;
            EXPECT_EQ(result.err, "") << file;
            EXPECT_TRUE(result.out.starts_with("ANALYZE songs=")) << file << ": " << result.out;
        }
    }
}

TEST(AnalyzeMode, AnEarlierModeWinsOverIt) {
    TempDir dir;
    const auto take = writeTake(dir, {{1, 0.5f}}).string();
    const auto result = runTidemark({"--analyze", take, "--measure", take});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("MEASURE I=", 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("ANALYZE"), std::string::npos);
}

// Without its file the option is no mode at all: the program goes on to its window, which has no display
// here.
TEST(AnalyzeMode, KeyWithoutValueIsNotTheMode) {
    const auto result =
        runTidemark({"--analyze"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("needs a display"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("ANALYZE"), std::string::npos);
}

} // namespace
