#include "audio/audio_io.h"
#include "dsp/loudness.h"
#include "support/dsp_signals.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>

namespace {

TEST(MeasureMode, PrintsLoudnessTruePeakRateAndLength) {
    TempDir dir;
    const double sampleRate = 48000;
    // -23 dBFS at 1 kHz in both channels: -23 LUFS, and a true peak equal to its sample peak.
    writeSoundFile(dir / "tone.wav", Signals::both(Signals::sine(144000, sampleRate, 1000, 0.070794575)),
                   48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto result = runTidemark({"--measure", (dir / "tone.wav").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        result.out, m,
        std::regex(R"(MEASURE I=(-?\d+\.\d\d) LUFS TP=(-?\d+\.\d\d) dBTP fs=48000 frames=144000\n)")))
        << result.out;
    EXPECT_NEAR(std::stod(m[1]), -23, 0.1);
    EXPECT_NEAR(std::stod(m[2]), -23, 0.05);
}

TEST(MeasureMode, SilenceMeasuresAsNothing) {
    TempDir dir;
    writeSoundFile(dir / "silence.caf", ChannelBuffer(1, std::vector<float>(44100)), 44100,
                   SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    const auto result = runTidemark({"--measure", (dir / "silence.caf").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "MEASURE I=-200.00 LUFS TP=-200.00 dBTP fs=44100 frames=44100\n");
}

// A header that claims four gigabytes of samples over a few kilobytes: the reader believes the file, so
// nothing near the claimed size is ever allocated.
TEST(MeasureMode, AHeaderClaimingFourGigabytesMeasuresWhatIsThere) {
    TempDir dir;
    const auto little = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const auto short16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    std::string wav = "RIFF" + little(0xFFFFFFF0u) + "WAVEfmt " + little(16) + short16(3) + short16(2) +
                      little(48000) + little(48000 * 8) + short16(8) + short16(32) + "data" +
                      little(0xFFFFFFE0u);
    wav += std::string(8000, '\0'); // 1000 frames of silence
    writeBytes(dir / "huge.wav", wav);
    const auto result = runTidemark({"--measure", (dir / "huge.wav").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "MEASURE I=-200.00 LUFS TP=-200.00 dBTP fs=48000 frames=1000\n");
}

// A download that stopped, a player killed while it wrote: the last packet is unfinished. The file is
// measured up to it, with nothing on standard error, wherever in a packet the cut falls.
TEST(MeasureMode, CompressedFilesCutShortMeasureWhatTheyHold) {
    TempDir dir;
    writeSoundFile(dir / "source.wav", Signals::both(Signals::noise(96000, 0.3, 5)), 48000,
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const std::vector<std::string>& codec :
         {std::vector<std::string>{"-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"},
          std::vector<std::string>{"-c:a", "aac", "-movflags", "+faststart", "-f", "ipod"},
          std::vector<std::string>{"-c:a", "libvorbis", "-f", "ogg"},
          std::vector<std::string>{"-c:a", "flac", "-f", "flac"}}) {
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-i", (dir / "source.wav").string()};
        command.insert(command.end(), codec.begin(), codec.end());
        command.push_back((dir / "whole").string());
        ASSERT_EQ(runProgram(command).status, 0);
        const std::string whole = readBytes(dir / "whole");
        // Steps shorter than the least of an MP3 frame that its decoder refuses, over more than a frame.
        for (size_t size = whole.size() / 2; size < whole.size() / 2 + 480; size += 24) {
            writeBytes(dir / "cut", whole.substr(0, size));
            const auto result = runTidemark({"--measure", (dir / "cut").string()});
            const std::string what = codec.back() + " cut at " + std::to_string(size);
            EXPECT_EQ(result.status, 0) << what << ": " << result.out;
            EXPECT_EQ(result.err, "") << what;
            const auto frames = AudioIO::read(dir / "cut", 0, 96000)[0].size();
            EXPECT_TRUE(result.out.starts_with("MEASURE I=")) << what << ": " << result.out;
            EXPECT_TRUE(result.out.ends_with(" frames=" + std::to_string(frames) + "\n"))
                << what << ": " << result.out;
        }
    }
}

struct FileCase {
    const char* name;
    int sampleRate;
    size_t channels;
    double seconds;
    int format;
};

class MeasureModeFiles : public testing::TestWithParam<FileCase> {};

// The file is read and measured a block at a time; the numbers are those of the whole file in memory,
// for lengths that end anywhere in a block, mono and wider files, and other rates and formats.
TEST_P(MeasureModeFiles, PrintsTheWholeFilesNumbers) {
    const FileCase& c = GetParam();
    TempDir dir;
    const auto file = dir / (std::string(c.name) + ".wav");
    ChannelBuffer audio = Signals::song(Signals::SongKind::dynamic, c.sampleRate, c.seconds);
    audio.resize(c.channels, Signals::noise(audio[0].size(), 0.5, 3));
    writeSoundFile(file, audio, c.sampleRate, c.format);

    const ChannelBuffer whole = AudioIO::read(file, 0, static_cast<int64_t>(audio[0].size()));
    char expected[200];
    std::snprintf(expected, sizeof expected, "MEASURE I=%.2f LUFS TP=%.2f dBTP fs=%d frames=%zu\n",
                  DSP::loudness(whole, c.sampleRate), DSP::truePeakDB(whole), c.sampleRate, audio[0].size());
    const auto result = runTidemark({"--measure", file.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MeasureModeFiles,
    testing::Values(FileCase{"stereoFloatManyBlocks", 48000, 2, 4.1, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                    FileCase{"monoShortOfOneBlock", 44100, 1, 0.3, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                    FileCase{"monoPcm16", 44100, 1, 3.05, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                    FileCase{"threeChannels", 48000, 3, 2.7, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                    FileCase{"pcm24At96k", 96000, 2, 1.6, SF_FORMAT_WAV | SF_FORMAT_PCM_24}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadFile {
    const char* name;
    void (*make)(const std::filesystem::path& file);
};

class MeasureModeFailure : public testing::TestWithParam<BadFile> {};

TEST_P(MeasureModeFailure, PrintsTheFailedLineAndExitsTwo) {
    TempDir dir;
    const auto file = dir / "input.wav";
    GetParam().make(file);
    const auto result = runTidemark({"--measure", file.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "");
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_EQ(lines[0].rfind("MEASURE failed: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("MEASURE failed: ").size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, MeasureModeFailure,
    testing::Values(
        BadFile{"missing", [](const std::filesystem::path&) {}},
        BadFile{"empty", [](const std::filesystem::path& f) { writeBytes(f, ""); }},
        BadFile{"notAudio",
                [](const std::filesystem::path& f) { writeBytes(f, "just some words, not sound\n"); }},
        BadFile{"folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
        // A FIFO without a writer would block a plain open forever; a device would be read without end.
        BadFile{"fifo", [](const std::filesystem::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
        BadFile{"endlessDevice",
                [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
