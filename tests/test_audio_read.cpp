#include "audio/audio_file_error.h"
#include "audio/audio_io.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <random>

namespace {

constexpr int fs = 44100;
constexpr int64_t length = 66150; // 1.5 s: not a multiple of any block or chunk size

ChannelBuffer stereoTone(int64_t frames) {
    ChannelBuffer c(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / fs;
        c[0][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t));
        c[1][static_cast<size_t>(i)] = static_cast<float>(0.25 * std::sin(2 * M_PI * 660 * t));
    }
    return c;
}

void encodeWithFfmpeg(const std::filesystem::path& wav, const std::filesystem::path& out,
                      const std::vector<std::string>& codec) {
    std::vector<std::string> command{"ffmpeg", "-v", "error", "-y", "-i", wav.string()};
    command.insert(command.end(), codec.begin(), codec.end());
    command.push_back(out.string());
    const auto result = runProgram(command);
    ASSERT_EQ(result.status, 0) << result.err;
}

struct FormatCase {
    const char* name;
    int sndfileFormat;                // written with libsndfile when not 0
    std::vector<std::string> ffmpeg; // otherwise encoded from a float WAV with these codec options
    int64_t lengthTolerance;          // frames; 0 = exact
    float sampleTolerance;            // < 0: lossy, samples not compared
};

class ReadFormats : public testing::TestWithParam<FormatCase> {
protected:
    std::filesystem::path make(const TempDir& dir, const ChannelBuffer& audio) {
        const auto& c = GetParam();
        const auto file = dir / (std::string("take.") + c.name);
        if (c.sndfileFormat) {
            writeSoundFile(file, audio, fs, c.sndfileFormat);
        } else {
            writeSoundFile(dir / "source.wav", audio, fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
            encodeWithFfmpeg(dir / "source.wav", file, c.ffmpeg);
        }
        return file;
    }
};

TEST_P(ReadFormats, LengthsAndSamplesSurviveTheRoundTrip) {
    const auto& c = GetParam();
    TempDir dir;
    const auto audio = stereoTone(length);
    const auto file = make(dir, audio);

    const auto peaks = AudioIO::blockPeaks(file, 480);
    EXPECT_EQ(peaks.fs, fs);
    EXPECT_NEAR(static_cast<double>(peaks.frames), static_cast<double>(length), static_cast<double>(c.lengthTolerance));
    EXPECT_EQ(peaks.peaks.size(), static_cast<size_t>((peaks.frames + 479) / 480));

    const auto read = AudioIO::read(file, 0, peaks.frames + 1000);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(static_cast<int64_t>(read[0].size()), peaks.frames);
    EXPECT_EQ(read[0].size(), read[1].size());
    // A block's peak is the largest magnitude of both channels over its 480 frames, as read.
    float blockOne = 0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 480; i < 960; ++i) blockOne = std::max(blockOne, std::fabs(read[ch][i]));
    EXPECT_EQ(peaks.peaks[1], blockOne);
    if (c.sampleTolerance < 0) return;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < read[ch].size(); i += 97)
            ASSERT_NEAR(read[ch][i], audio[ch][i], c.sampleTolerance) << "channel " << ch << " frame " << i;
}

TEST_P(ReadFormats, RangesMatchTheWholeRead) {
    TempDir dir;
    const auto file = make(dir, stereoTone(length));
    const auto whole = AudioIO::read(file, 0, length * 2);
    const int64_t frames = static_cast<int64_t>(whole[0].size());
    // Forward, then backwards again: both must land on the same frames as the whole read.
    for (const auto& [start, count] : {std::pair<int64_t, int64_t>{30000, 1234}, {100, 50}, {frames - 10, 500}}) {
        const auto part = AudioIO::read(file, start, count);
        const auto expected = std::min(count, frames - start);
        ASSERT_EQ(static_cast<int64_t>(part[0].size()), expected) << start;
        for (int64_t i = 0; i < expected; ++i) {
            ASSERT_EQ(part[0][static_cast<size_t>(i)], whole[0][static_cast<size_t>(start + i)]) << start << "+" << i;
            ASSERT_EQ(part[1][static_cast<size_t>(i)], whole[1][static_cast<size_t>(start + i)]) << start << "+" << i;
        }
    }
    for (const auto& [start, count] : {std::pair<int64_t, int64_t>{frames, 10}, {frames + 5, 10}, {0, 0}}) {
        const auto empty = AudioIO::read(file, start, count);
        ASSERT_EQ(empty.size(), 2u);
        EXPECT_TRUE(empty[0].empty() && empty[1].empty()) << start << " " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReadFormats,
    testing::Values(FormatCase{"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, 0, 0.0f},
                    FormatCase{"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, {}, 0, 0.0f},
                    FormatCase{"w24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, 0, 1.0f / (1 << 23)},
                    FormatCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {}, 0, 1.0f / (1 << 15)},
                    FormatCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, 0, -1},
                    FormatCase{"mp3", 0, {"-c:a", "libmp3lame", "-b:a", "192k"}, 2 * 1152 + 529, -1},
                    FormatCase{"m4a", 0, {"-c:a", "aac", "-b:a", "256k"}, 0, -1}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(ReadShapes, MonoComesBackAsTwoEqualChannels) {
    TempDir dir;
    auto tone = stereoTone(5000);
    writeSoundFile(dir / "mono.wav", {tone[0]}, fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto read = AudioIO::read(dir / "mono.wav", 0, 5000);
    EXPECT_EQ(read[0], tone[0]);
    EXPECT_EQ(read[1], tone[0]);
    EXPECT_FLOAT_EQ(AudioIO::blockPeaks(dir / "mono.wav", 480).peaks[0],
                    *std::max_element(tone[0].begin(), tone[0].begin() + 480));
}

TEST(ReadShapes, ChannelsBeyondTheSecondNeverCount) {
    TempDir dir;
    ChannelBuffer three(3, std::vector<float>(1000, 0.1f));
    three[2].assign(1000, 0.9f);
    writeSoundFile(dir / "three.wav", three, fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (float peak : AudioIO::blockPeaks(dir / "three.wav", 480).peaks) EXPECT_FLOAT_EQ(peak, 0.1f);
    const auto read = AudioIO::read(dir / "three.wav", 0, 1000);
    EXPECT_EQ(read, (ChannelBuffer{three[0], three[1]}));
}

TEST(ReadShapes, LastBlockIsShort) {
    // 1000 frames in 480-frame blocks: two full blocks and one of 40 frames.
    TempDir dir;
    ChannelBuffer audio(2, std::vector<float>(1000, 0.0f));
    audio[0][100] = 0.3f;
    audio[1][959] = -0.7f;
    audio[0][960] = 0.2f;
    audio[1][999] = -0.9f;
    writeSoundFile(dir / "short.caf", audio, fs, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    const auto peaks = AudioIO::blockPeaks(dir / "short.caf", 480);
    EXPECT_EQ(peaks.peaks, (std::vector<float>{0.3f, 0.7f, 0.9f}));
    EXPECT_EQ(peaks.frames, 1000);
}

TEST(ReadShapes, PeaksSpanChunkBordersExactly) {
    // More than one 1024-block chunk, with the loudest sample of each block at a different place.
    TempDir dir;
    const int64_t frames = 1024 * 480 + 5000;
    ChannelBuffer audio(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    std::mt19937 random(3);
    std::vector<float> expected;
    for (int64_t block = 0; block * 480 < frames; ++block) {
        const float peak = static_cast<float>(random() % 1000) / 1000.0f;
        const int64_t at = block * 480 + static_cast<int64_t>(random() % 480);
        if (at >= frames) {
            expected.push_back(0);
            continue;
        }
        audio[random() % 2][static_cast<size_t>(at)] = (random() % 2) ? peak : -peak;
        expected.push_back(peak);
    }
    writeSoundFile(dir / "long.caf", audio, fs, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    EXPECT_EQ(AudioIO::blockPeaks(dir / "long.caf", 480).peaks, expected);
}

TEST(ReadErrors, BadFilesThrowWithTheLibrarysWords) {
    TempDir dir;
    writeBytes(dir / "empty.wav", "");
    writeBytes(dir / "text.wav", "this is not a sound file\n");
    writeBytes(dir / "junk.wav", randomBytes(32 << 20, 5));
    std::filesystem::create_directory(dir / "folder.wav");
    for (const char* name : {"missing.wav", "folder.wav", "empty.wav", "text.wav", "junk.wav"}) {
        try {
            AudioIO::blockPeaks(dir / name, 480);
            ADD_FAILURE() << name << " opened";
        } catch (const AudioFileError& error) {
            EXPECT_GT(std::string(error.what()).size(), std::string((dir / name).string()).size() + 2) << name;
        }
        EXPECT_THROW(AudioIO::read(dir / name, 0, 100), AudioFileError) << name;
    }
}

TEST(ReadErrors, PathsThatLookLikeProtocolsAreFiles) {
    // A file named like an FFmpeg protocol, in the working folder, is read as that file.
    TempDir dir;
    writeSoundFile(dir / "source.wav", stereoTone(length), fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "pipe:0", {"-f", "ipod", "-c:a", "aac"});
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto peaks = AudioIO::blockPeaks("pipe:0", 480);
    std::filesystem::current_path(previous);
    EXPECT_EQ(peaks.frames, length);
}

TEST(ReadErrors, TruncatedFilesGiveWhatTheyHoldOrAnError) {
    TempDir dir;
    writeSoundFile(dir / "whole.wav", stereoTone(length), fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto size = std::filesystem::file_size(dir / "whole.wav");
    std::filesystem::copy_file(dir / "whole.wav", dir / "cut.wav");
    std::filesystem::resize_file(dir / "cut.wav", size / 2);
    const auto peaks = AudioIO::blockPeaks(dir / "cut.wav", 480);
    EXPECT_LT(peaks.frames, length);
    EXPECT_GT(peaks.frames, length / 3);
    EXPECT_EQ(static_cast<int64_t>(AudioIO::read(dir / "cut.wav", 0, length)[0].size()), peaks.frames);

    writeSoundFile(dir / "source.wav", stereoTone(length), fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "whole.m4a", {"-c:a", "aac"});
    std::filesystem::copy_file(dir / "whole.m4a", dir / "cut.m4a");
    std::filesystem::resize_file(dir / "cut.m4a", std::filesystem::file_size(dir / "whole.m4a") / 2);
    EXPECT_THROW(AudioIO::blockPeaks(dir / "cut.m4a", 480), AudioFileError);
}

} // namespace
