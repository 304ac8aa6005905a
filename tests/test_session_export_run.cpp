// "--export-run": a whole analysis and export of a take by a session, driven from the command line.

#include "audio/audio_file_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <sndfile.h>

namespace {

// 1 s of silence, then three tones of 9, 10 and 11 s, each followed by 2 s of silence.
void writeThreeSongs(const std::filesystem::path& file) {
    std::vector<float> channel(48000, 0.0f);
    for (int song = 0; song < 3; ++song) {
        for (int j = 0; j < (9 + song) * 48000; ++j)
            channel.push_back(0.3f * static_cast<float>(std::sin(0.06 * j * (song + 1))));
        channel.insert(channel.end(), 2 * 48000, 0.0f);
    }
    writeSoundFile(file, {channel, channel}, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

class ExportRun : public testing::Test {
  protected:
    ProgramResult run(const std::vector<std::string>& arguments) {
        return runTidemark(arguments, {{"XDG_CONFIG_HOME", (dir / "config").string()},
                                       {"XDG_CACHE_HOME", (dir / "cache").string()},
                                       {"HOME", (dir / "home").string()}});
    }
    TempDir dir;
};

TEST_F(ExportRun, AnalysesAndExportsEverySong) {
    writeThreeSongs(dir / "take.wav");
    const auto result = run({"--export-run", (dir / "take.wav").string(), (dir / "out").string()});
    ASSERT_EQ(result.status, 0) << result.out;
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("EXPORTRUN recordings=3 wanted=")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("s phase=done exported=3")) << lines[0];
    // wanted: the three songs with their lead-in and tails, about 30 s in all.
    const double wanted = std::stod(lines[0].substr(lines[0].find("wanted=") + 7));
    EXPECT_NEAR(wanted, 30.5, 0.5);

    std::set<std::string> names;
    for (const auto& folder : std::filesystem::directory_iterator(dir / "out"))
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            names.insert(file.path().filename());
            EXPECT_GT(AudioFileReader(file.path()).frames(), 9 * 48000);
        }
    EXPECT_EQ(names, (std::set<std::string>{"Recording 1.wav", "Recording 2.wav", "Recording 3.wav"}));
}

// A download that stopped at four fifths: the first two songs are whole and exported; the two seconds
// left of the third are too short for a song.
TEST_F(ExportRun, ACompressedTakeCutShortExportsWhatItHolds) {
    writeThreeSongs(dir / "take.wav");
    for (const std::vector<std::string>& codec :
         {std::vector<std::string>{"-c:a", "aac", "-movflags", "+faststart", "take.m4a"},
          std::vector<std::string>{"-c:a", "flac", "take.flac"}}) {
        const auto whole = dir / codec.back();
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-i", (dir / "take.wav").string()};
        command.insert(command.end(), codec.begin(), codec.end() - 1);
        command.push_back(whole.string());
        ASSERT_EQ(runProgram(command).status, 0);
        std::filesystem::resize_file(whole, std::filesystem::file_size(whole) * 4 / 5);
        const auto result = run({"--export-run", whole.string(), (dir / codec.back()).string() + ".out"});
        EXPECT_EQ(result.status, 0) << codec.back() << ": " << result.out;
        EXPECT_EQ(result.err, "") << codec.back();
        EXPECT_TRUE(result.out.ends_with("s phase=done exported=2\n")) << codec.back() << ": " << result.out;
    }
}

TEST_F(ExportRun, ATakeWithoutSongsIsNoRecording) {
    writeSoundFile(dir / "silent.wav", {std::vector<float>(480000), std::vector<float>(480000)}, 48000,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeBytes(dir / "empty.wav", "");
    for (const std::string file : {"silent.wav", "missing.wav", "empty.wav"}) {
        const auto result = run({"--export-run", (dir / file).string(), (dir / "out").string()});
        EXPECT_EQ(result.status, 2) << file;
        EXPECT_EQ(result.out, "EXPORTRUN no recordings found\n") << file;
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << file;
    }
}

TEST_F(ExportRun, AFolderThatCannotBeMadeLeavesTheSessionShortOfDone) {
    writeThreeSongs(dir / "take.wav");
    writeBytes(dir / "file", "not a folder");
    const auto result = run({"--export-run", (dir / "take.wav").string(), (dir / "file").string()});
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(result.out.ends_with("s phase=review exported=0\n")) << result.out;
}

} // namespace
