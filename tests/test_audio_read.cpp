#include "audio/audio_file_error.h"
#include "audio/audio_io.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int sampleRate = 44100;
constexpr int64_t length = 66150;      // 1.5 s: not a multiple of any block or chunk size
constexpr int64_t foreignFrames = 301; // files of other writers, cut at many places: short, and odd

ChannelBuffer stereoTone(int64_t frames) {
    ChannelBuffer c(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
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

// A cut file reads as exactly `expected` frames whose samples, before the last packet the cut may have
// shortened, are the whole file's; a read error is a failure with the library's words.
void expectReadUpToTheCut(const std::filesystem::path& cut, int64_t expected, int64_t readFrames,
                          const ChannelBuffer& reference, const std::string& what) {
    try {
        const auto read = AudioIO::read(cut, 0, readFrames);
        ASSERT_EQ(static_cast<int64_t>(read[0].size()), expected) << what;
        const auto beforeTheLastPacket = static_cast<size_t>(std::max<int64_t>(0, expected - 2048));
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < beforeTheLastPacket; ++i)
                ASSERT_EQ(read[ch][i], reference[ch][i]) << what << " channel " << ch << " frame " << i;
    } catch (const AudioFileError& error) {
        FAIL() << what << ": " << error.what();
    }
}

struct FormatCase {
    const char* name;
    int sndfileFormat;               // written with libsndfile when not 0
    std::vector<std::string> ffmpeg; // otherwise encoded from a float WAV with these codec options
    int64_t lengthTolerance;         // frames; 0 = exact
    float sampleTolerance;           // < 0: lossy, samples not compared
};

class ReadFormats : public testing::TestWithParam<FormatCase> {
  protected:
    std::filesystem::path make(const TempDir& dir, const ChannelBuffer& audio) {
        const auto& c = GetParam();
        const auto file = dir / (std::string("take.") + c.name);
        if (c.sndfileFormat) {
            writeSoundFile(file, audio, sampleRate, c.sndfileFormat);
        } else {
            writeSoundFile(dir / "source.wav", audio, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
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
    EXPECT_EQ(peaks.sampleRate, sampleRate);
    EXPECT_NEAR(static_cast<double>(peaks.frames), static_cast<double>(length),
                static_cast<double>(c.lengthTolerance));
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

// Each range read on its own, and into one buffer that carries the last range's storage (longer, then
// shorter, then longer again, then nothing), as an export reads song after song.
TEST_P(ReadFormats, RangesMatchTheWholeRead) {
    TempDir dir;
    const auto file = make(dir, stereoTone(length));
    const auto whole = AudioIO::read(file, 0, length * 2);
    const int64_t frames = static_cast<int64_t>(whole[0].size());
    ChannelBuffer carried;
    // Forward, then backwards again: both must land on the same frames as the whole read.
    for (const auto& [start, count] :
         {std::pair<int64_t, int64_t>{30000, 1234}, {100, 50}, {frames - 10, 500}, {0, frames}}) {
        AudioIO::readInto(file, start, count, carried);
        for (const ChannelBuffer& part : {AudioIO::read(file, start, count), carried}) {
            const auto expected = std::min(count, frames - start);
            ASSERT_EQ(part.size(), 2u);
            ASSERT_EQ(static_cast<int64_t>(part[0].size()), expected) << start;
            ASSERT_EQ(static_cast<int64_t>(part[1].size()), expected) << start;
            for (int64_t i = 0; i < expected; ++i) {
                ASSERT_EQ(part[0][static_cast<size_t>(i)], whole[0][static_cast<size_t>(start + i)])
                    << start << "+" << i;
                ASSERT_EQ(part[1][static_cast<size_t>(i)], whole[1][static_cast<size_t>(start + i)])
                    << start << "+" << i;
            }
        }
    }
    for (const auto& [start, count] : {std::pair<int64_t, int64_t>{frames, 10}, {frames + 5, 10}, {0, 0}}) {
        AudioIO::readInto(file, start, count, carried);
        for (const ChannelBuffer& empty : {AudioIO::read(file, start, count), carried}) {
            ASSERT_EQ(empty.size(), 2u);
            EXPECT_TRUE(empty[0].empty() && empty[1].empty()) << start << " " << count;
        }
    }
}

// A reader on another thread follows the announced frames: they only rise, end at the whole range, and
// lie in storage that no longer moves once they are announced.
TEST_P(ReadFormats, ArrivalsRiseToTheWholeRangeInStorageThatStays) {
    TempDir dir;
    const auto file = make(dir, stereoTone(length));
    ChannelBuffer song;
    std::vector<size_t> arrivals;
    std::vector<const float*> storage;
    AudioIO::readInto(file, 10, length, song, [&](size_t frames) {
        arrivals.push_back(frames);
        storage.push_back(song[0].data());
        ASSERT_GE(song[0].size(), frames);
        ASSERT_GE(song[1].size(), frames);
    });
    ASSERT_FALSE(arrivals.empty());
    EXPECT_TRUE(std::is_sorted(arrivals.begin(), arrivals.end()));
    EXPECT_EQ(std::adjacent_find(arrivals.begin(), arrivals.end()), arrivals.end()) << "an arrival repeated";
    EXPECT_EQ(arrivals.back(), song[0].size());
    for (const float* announced : storage) EXPECT_EQ(announced, song[0].data()) << "the storage moved";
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
    writeSoundFile(dir / "mono.wav", {tone[0]}, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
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
    writeSoundFile(dir / "three.wav", three, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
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
    writeSoundFile(dir / "short.caf", audio, sampleRate, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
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
    writeSoundFile(dir / "long.caf", audio, sampleRate, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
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
            EXPECT_GT(std::string(error.what()).size(), std::string((dir / name).string()).size() + 2)
                << name;
        }
        EXPECT_THROW(AudioIO::read(dir / name, 0, 100), AudioFileError) << name;
    }
}

TEST(ReadErrors, PathsThatLookLikeProtocolsAreFiles) {
    // A file named like an FFmpeg protocol, in the working folder, is read as that file.
    TempDir dir;
    writeSoundFile(dir / "source.wav", stereoTone(length), sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "pipe:0", {"-f", "ipod", "-c:a", "aac"});
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto peaks = AudioIO::blockPeaks("pipe:0", 480);
    std::filesystem::current_path(previous);
    EXPECT_EQ(peaks.frames, length);
}

TEST(ReadErrors, TruncatedFilesGiveWhatTheyHoldOrAnError) {
    TempDir dir;
    writeSoundFile(dir / "whole.wav", stereoTone(length), sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto size = std::filesystem::file_size(dir / "whole.wav");
    std::filesystem::copy_file(dir / "whole.wav", dir / "cut.wav");
    std::filesystem::resize_file(dir / "cut.wav", size / 2);
    const auto peaks = AudioIO::blockPeaks(dir / "cut.wav", 480);
    EXPECT_LT(peaks.frames, length);
    EXPECT_GT(peaks.frames, length / 3);
    EXPECT_EQ(static_cast<int64_t>(AudioIO::read(dir / "cut.wav", 0, length)[0].size()), peaks.frames);

    writeSoundFile(dir / "source.wav", stereoTone(length), sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "whole.m4a", {"-c:a", "aac"});
    std::filesystem::copy_file(dir / "whole.m4a", dir / "cut.m4a");
    std::filesystem::resize_file(dir / "cut.m4a", std::filesystem::file_size(dir / "whole.m4a") / 2);
    EXPECT_THROW(AudioIO::blockPeaks(dir / "cut.m4a", 480), AudioFileError);
}

struct Compressed {
    const char* name;
    std::vector<std::string> ffmpeg; // encodes the float WAV with these options
};

class CutCompressedFiles : public testing::TestWithParam<Compressed> {};

// A download that stopped, a player killed while it wrote: the file ends inside a packet or a page. It
// gives what decodes before the cut, as FFmpeg's own command line decodes it, with the samples of the
// whole file but in the last packet, which may have decoded from part of its bytes.
TEST_P(CutCompressedFiles, GiveTheFramesBeforeTheCut) {
    TempDir dir;
    // Noise over the tone, so that the encoders need many packets and pages.
    ChannelBuffer audio = stereoTone(length);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    for (auto& channel : audio)
        for (float& sample : channel) sample += noise(random);
    writeSoundFile(dir / "source.wav", audio, sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "whole", GetParam().ffmpeg);
    const std::string whole = readBytes(dir / "whole");
    const auto reference = AudioIO::read(dir / "whole", 0, 2 * length);
    // Across a stretch longer than an MP3 frame, in steps shorter than the least of a frame that its
    // decoder refuses, then near the start, near the end and one byte short of the whole.
    std::vector<size_t> sizes;
    for (size_t at = whole.size() / 2; at < whole.size() / 2 + 640; at += 24) sizes.push_back(at);
    for (const double part : {0.31, 0.97})
        sizes.push_back(static_cast<size_t>(static_cast<double>(whole.size()) * part));
    sizes.push_back(whole.size() - 1);
    // One FFmpeg for every cut, each decoded from its own input to its own output: its start-up, not the
    // decoding, was most of this test's time.
    const auto cut = [&](size_t i) { return dir / ("cut" + std::to_string(i)); };
    const auto decoded = [&](size_t i) { return dir / ("decoded" + std::to_string(i)); };
    std::vector<std::string> command{"ffmpeg", "-v", "quiet", "-nostdin"};
    for (size_t i = 0; i < sizes.size(); ++i) {
        writeBytes(cut(i), whole.substr(0, sizes[i]));
        command.insert(command.end(), {"-i", cut(i).string()});
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        command.insert(command.end(),
                       {"-map", std::to_string(i) + ":a", "-f", "f32le", "-ac", "2", decoded(i).string()});
    ASSERT_EQ(runProgram(command).status, 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string what = "cut at " + std::to_string(sizes[i]) + " of " + std::to_string(whole.size());
        const auto expected = static_cast<int64_t>(std::filesystem::file_size(decoded(i)) / 8);
        ASSERT_GT(expected, 0) << what;
        try {
            const auto peaks = AudioIO::blockPeaks(cut(i), 480);
            EXPECT_EQ(static_cast<int64_t>(peaks.peaks.size()), (expected + 479) / 480) << what;
        } catch (const AudioFileError& error) {
            FAIL() << what << ": " << error.what();
        }
        expectReadUpToTheCut(cut(i), expected, 2 * length, reference, what);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CutCompressedFiles,
    testing::Values(Compressed{"mp3", {"-c:a", "libmp3lame", "-b:a", "192k", "-f", "mp3"}},
                    Compressed{"mp3Vbr", {"-c:a", "libmp3lame", "-q:a", "4", "-f", "mp3"}},
                    // The index before the samples: cut without it, an M4A holds nothing to read.
                    Compressed{"m4a", {"-c:a", "aac", "-movflags", "+faststart", "-f", "ipod"}},
                    // Pages of 50 ms rather than a second, so that a cut leaves some whole.
                    Compressed{"ogg", {"-c:a", "libvorbis", "-page_duration", "50000", "-f", "ogg"}},
                    Compressed{"opus", {"-c:a", "libopus", "-page_duration", "50000", "-f", "ogg"}},
                    Compressed{"flac", {"-c:a", "flac", "-f", "flac"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TakeFormat {
    const char* name;
    int format;
    int64_t frameBytes;
};

class CutTakes : public testing::TestWithParam<TakeFormat> {
  protected:
    // A 1000-frame file, its bytes, and where its samples start (they run to the end of the file).
    void SetUp() override {
        writeSoundFile(dir / "whole", stereoTone(frames), sampleRate, GetParam().format);
        whole = readBytes(dir / "whole");
        dataStart = static_cast<int64_t>(whole.size()) - frames * GetParam().frameBytes;
        reference = AudioIO::read(dir / "whole", 0, frames);
        ASSERT_EQ(static_cast<int64_t>(reference[0].size()), frames);
    }

    // Opens the bytes as a file and checks that both readers give exactly `expected` frames, each equal
    // to the intact file's frame `source(i)`.
    template <typename Source>
    void expectFrames(const std::string& bytes, int64_t expected, Source source, const std::string& what) {
        writeBytes(dir / "cut", bytes);
        const auto peaks = AudioIO::blockPeaks(dir / "cut", 480);
        EXPECT_EQ(peaks.frames, expected) << what;
        ASSERT_EQ(peaks.peaks.size(), static_cast<size_t>((expected + 479) / 480)) << what;
        // Read from the start without a seek: the first samples, not the container's header.
        for (size_t block = 0; block < peaks.peaks.size(); ++block) {
            float peak = 0;
            for (int64_t i = static_cast<int64_t>(block) * 480;
                 i < std::min<int64_t>(expected, (block + 1) * 480); ++i)
                for (size_t ch = 0; ch < 2; ++ch)
                    peak = std::max(peak, std::fabs(reference[ch][static_cast<size_t>(source(i))]));
            ASSERT_EQ(peaks.peaks[block], peak) << what << " block " << block;
        }
        const auto read = AudioIO::read(dir / "cut", 0, 2 * expected + 10);
        ASSERT_EQ(static_cast<int64_t>(read[0].size()), expected) << what;
        for (int64_t i = 0; i < expected; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ(read[ch][static_cast<size_t>(i)], reference[ch][static_cast<size_t>(source(i))])
                    << what << " frame " << i;
    }

    static constexpr int64_t frames = 1000;
    TempDir dir;
    std::string whole;
    int64_t dataStart = 0;
    ChannelBuffer reference;
};

TEST_P(CutTakes, ACutAnywhereInTheLastFramesGivesEveryWholeFrame) {
    // The header still counts all 1000 frames; the file stops inside or between its last frames.
    const int64_t frameBytes = GetParam().frameBytes;
    for (int64_t cut = 0; cut <= 2 * frameBytes + 1; ++cut) {
        const int64_t wholeFrames = frames - (cut + frameBytes - 1) / frameBytes;
        expectFrames(
            whole.substr(0, whole.size() - static_cast<size_t>(cut)), wholeFrames,
            [](int64_t i) { return i; }, "cut " + std::to_string(cut));
    }
}

TEST_P(CutTakes, SamplesWrittenAfterTheHeaderWasLastUpdatedAreRead) {
    // A take whose writer died between two header updates: 300 more frames (copies of the first 300)
    // follow the 1000 that the header counts, the last of them possibly unfinished.
    const int64_t frameBytes = GetParam().frameBytes;
    const std::string more =
        whole.substr(static_cast<size_t>(dataStart), static_cast<size_t>(300 * frameBytes));
    for (int64_t partial = 0; partial < frameBytes; ++partial) {
        const std::string bytes = whole + more + more.substr(0, static_cast<size_t>(partial));
        expectFrames(
            bytes, frames + 300, [](int64_t i) { return i < frames ? i : i - frames; },
            "partial " + std::to_string(partial));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CutTakes,
                         testing::Values(TakeFormat{"takeCaf",
                                                    SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE, 8},
                                         TakeFormat{"caf16", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 4},
                                         TakeFormat{"floatWav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8},
                                         TakeFormat{"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the samples of a RIFF (WAV, RF64) or CAF file begin, by a walk over its chunks: the test's own,
// so that the reader's is checked against it.
int64_t samplesStartIn(const std::string& bytes) {
    const auto number = [&](size_t at, int size, bool bigEndian) {
        uint64_t n = 0;
        for (int i = 0; i < size; ++i)
            n |= uint64_t{static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)])}
                 << 8 * (bigEndian ? size - 1 - i : i);
        return n;
    };
    const bool caf = bytes.compare(0, 4, "caff") == 0;
    // A CAF chunk: type, 8-byte size, and in the data chunk an edit count before the samples. A RIFF
    // chunk: type, 4-byte size, and a pad byte after an odd size.
    for (size_t at = caf ? 8 : 12; at + 12 <= bytes.size();) {
        if (bytes.compare(at, 4, "data") == 0) return static_cast<int64_t>(at + (caf ? 16 : 8));
        at += caf ? 12 + number(at + 4, 8, true) : 8 + (number(at + 4, 4, false) + 1) / 2 * 2;
    }
    return -1;
}

using FileMaker = std::function<void(const TempDir& dir, const std::filesystem::path& source,
                                     const std::filesystem::path& file)>;

FileMaker ffmpegWrites(std::vector<std::string> options) {
    return [options](const TempDir&, const std::filesystem::path& source, const std::filesystem::path& file) {
        encodeWithFfmpeg(source, file, options);
    };
}

// The writer's output into a pipe, where it cannot go back to fill in the sizes of its header.
FileMaker ffmpegStreams(std::vector<std::string> options) {
    return [options](const TempDir&, const std::filesystem::path& source, const std::filesystem::path& file) {
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-i", source.string()};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back("pipe:1");
        const auto result = runProgram(command);
        ASSERT_EQ(result.status, 0) << result.err;
        writeBytes(file, result.out);
    };
}

FileMaker soxWrites(std::vector<std::string> options) {
    return [options](const TempDir&, const std::filesystem::path& source, const std::filesystem::path& file) {
        // Without dither, so that the samples stay those of the tone.
        std::vector<std::string> command{"sox", "-D", source.string()};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(file.string());
        const auto result = runProgram(command);
        ASSERT_EQ(result.status, 0) << result.err;
    };
}

// sox into a pipe, through an effect that leaves the length open: the header claims almost 2 GB.
FileMaker soxStreams() {
    return [](const TempDir&, const std::filesystem::path& source, const std::filesystem::path& file) {
        const auto result = runProgram({"sox", "-D", source.string(), "-t", "wav", "-", "pad", "0", "0"});
        ASSERT_EQ(result.status, 0) << result.err;
        writeBytes(file, result.out);
    };
}

ChannelBuffer foreignTone() {
    return stereoTone(foreignFrames);
}

FileMaker sndfileWrites(int format, std::string titleAfterSamples = {}) {
    return [format, titleAfterSamples](const TempDir&, const std::filesystem::path&,
                                       const std::filesystem::path& file) {
        writeSoundFile(file, foreignTone(), sampleRate, format, titleAfterSamples);
    };
}

std::string littleEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> 8 * i));
    return out;
}

// The 16-bit WAV that libsndfile writes, with its RIFF and data sizes left at 0, as some streaming
// writers leave them.
FileMaker sizesLeftAtZero() {
    return [](const TempDir& dir, const std::filesystem::path&, const std::filesystem::path& file) {
        writeSoundFile(dir / "plain.wav", foreignTone(), sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::string bytes = readBytes(dir / "plain.wav");
        ASSERT_EQ(samplesStartIn(bytes), 44);
        bytes.replace(4, 4, littleEndian(0, 4));
        bytes.replace(40, 4, littleEndian(0, 4));
        writeBytes(file, bytes);
    };
}

// Mono 8-bit samples of an odd count after a JUNK chunk of odd size: both chunks padded to even length.
FileMaker oddChunks() {
    return [](const TempDir& dir, const std::filesystem::path&, const std::filesystem::path& file) {
        writeSoundFile(dir / "plain.wav", {foreignTone()[0]}, sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        const std::string plain = readBytes(dir / "plain.wav");
        ASSERT_EQ(samplesStartIn(plain), 44);
        const std::string samples = plain.substr(44, foreignFrames);
        const std::string chunks = plain.substr(12, 24) + "JUNK" + littleEndian(3, 4) + "abc" + '\0' +
                                   "data" + littleEndian(foreignFrames, 4) + samples + '\0';
        writeBytes(file,
                   "RIFF" + littleEndian(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks);
    };
}

struct ForeignFile {
    const char* name;
    FileMaker make;
    int64_t frameBytes;
    float sampleTolerance; // of the whole file against the tone it was made of
};

class CutForeignFiles : public testing::TestWithParam<ForeignFile> {};

TEST_P(CutForeignFiles, EveryCutInTheSamplesOpensWithItsWholeFrames) {
    const ForeignFile& c = GetParam();
    TempDir dir;
    writeSoundFile(dir / "source.wav", foreignTone(), sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto wholeFile = dir / "whole.wav"; // a CAF file too: its writer is told the type
    c.make(dir, dir / "source.wav", wholeFile);
    if (HasFatalFailure()) return;
    const std::string whole = readBytes(wholeFile);
    const int64_t start = samplesStartIn(whole);
    ASSERT_GT(start, 0);
    const auto reference = AudioIO::read(wholeFile, 0, 2 * foreignFrames);
    ASSERT_EQ(static_cast<int64_t>(reference[0].size()), foreignFrames);
    const ChannelBuffer tone = foreignTone();
    for (size_t ch = 0; ch < 2 && c.sampleTolerance >= 0; ++ch)
        for (size_t i = 0; i < reference[ch].size(); ++i)
            ASSERT_NEAR(reference[ch][i], tone[ch][i], c.sampleTolerance)
                << "channel " << ch << " frame " << i;

    // Every byte around the first frames and from the last frames to the end of the file (chunks after
    // the samples included), and a stride through the rest.
    const auto size = static_cast<int64_t>(whole.size());
    const int64_t samplesEnd = start + foreignFrames * c.frameBytes;
    std::vector<int64_t> cuts{0, 4, 12, start - 1};
    for (int64_t cut = start; cut <= size; ++cut)
        if (cut <= start + 3 * c.frameBytes || cut >= samplesEnd - 3 * c.frameBytes ||
            (cut - start) % 101 == 0)
            cuts.push_back(cut);
    for (const int64_t cut : cuts) {
        writeBytes(dir / "cut", whole.substr(0, static_cast<size_t>(cut)));
        const std::string what = "cut at " + std::to_string(cut) + ", samples from " + std::to_string(start);
        if (cut < start) {
            // Inside the header: it may fail, with the library's words.
            try {
                AudioIO::read(dir / "cut", 0, foreignFrames);
            } catch (const AudioFileError&) {
            }
            continue;
        }
        const int64_t expected = std::min((cut - start) / c.frameBytes, foreignFrames);
        try {
            EXPECT_EQ(AudioIO::blockPeaks(dir / "cut", 480).frames, expected) << what;
        } catch (const AudioFileError& error) {
            FAIL() << what << ": " << error.what();
        }
        expectReadUpToTheCut(dir / "cut", expected, 2 * foreignFrames, reference, what);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, CutForeignFiles,
    testing::Values(
        // ffmpeg: an INFO list before the samples; WAVE_FORMAT_EXTENSIBLE and a fact chunk beyond 16 bits.
        ForeignFile{"ffmpegPcm16", ffmpegWrites({"-c:a", "pcm_s16le"}), 4, 1.0f / (1 << 15)},
        ForeignFile{"ffmpegPcm24", ffmpegWrites({"-c:a", "pcm_s24le"}), 6, 1.0f / (1 << 23)},
        ForeignFile{"ffmpegFloat", ffmpegWrites({"-c:a", "pcm_f32le"}), 8, 0.0f},
        ForeignFile{"ffmpegDouble", ffmpegWrites({"-c:a", "pcm_f64le"}), 16, 0.0f},
        ForeignFile{"ffmpegUnsigned8", ffmpegWrites({"-c:a", "pcm_u8"}), 2, 1.0f / (1 << 7)},
        ForeignFile{"ffmpegMuLaw", ffmpegWrites({"-c:a", "pcm_mulaw"}), 2, 0.02f},
        ForeignFile{"ffmpegThreeChannels", ffmpegWrites({"-c:a", "pcm_s16le", "-ac", "3"}), 6, -1},
        ForeignFile{"ffmpegBroadcastWave", ffmpegWrites({"-c:a", "pcm_s16le", "-write_bext", "1"}), 4,
                    1.0f / (1 << 15)},
        // A levl chunk after the samples.
        ForeignFile{"ffmpegPeakChunk", ffmpegWrites({"-c:a", "pcm_s16le", "-write_peak", "on"}), 4,
                    1.0f / (1 << 15)},
        ForeignFile{"ffmpegRf64", ffmpegWrites({"-c:a", "pcm_s16le", "-rf64", "always"}), 4,
                    1.0f / (1 << 15)},
        // Streamed: RIFF and data sizes 0xFFFFFFFF; an RF64 ds64 of zeros; a CAF data size of -1.
        ForeignFile{"ffmpegStreamed", ffmpegStreams({"-c:a", "pcm_s16le", "-f", "wav"}), 4, 1.0f / (1 << 15)},
        ForeignFile{"ffmpegStreamedRf64",
                    ffmpegStreams({"-c:a", "pcm_s16le", "-f", "wav", "-rf64", "always"}), 4,
                    1.0f / (1 << 15)},
        ForeignFile{"cafFfmpeg", ffmpegWrites({"-c:a", "pcm_s16be", "-f", "caf"}), 4, 1.0f / (1 << 15)},
        ForeignFile{"cafFfmpegFloat", ffmpegWrites({"-c:a", "pcm_f32le", "-f", "caf"}), 8, 0.0f},
        ForeignFile{"cafFfmpegStreamed", ffmpegStreams({"-c:a", "pcm_s24be", "-f", "caf"}), 6,
                    1.0f / (1 << 23)},
        // sox: a plain header at 16 bits, WAVE_FORMAT_EXTENSIBLE with a fact chunk at 24, an 18-byte fmt
        // chunk for floats; CAF through libsndfile, with a free chunk before the samples.
        ForeignFile{"soxPcm16", soxWrites({"-b", "16"}), 4, 1.0f / (1 << 15)},
        ForeignFile{"soxPcm24", soxWrites({"-b", "24"}), 6, 1.0f / (1 << 23)},
        ForeignFile{"soxFloat", soxWrites({"-e", "floating-point", "-b", "32"}), 8, 1.0f / (1 << 24)},
        ForeignFile{"soxALaw", soxWrites({"-e", "a-law"}), 2, 0.02f},
        ForeignFile{"soxStreamed", soxStreams(), 8, 1.0f / (1 << 24)},
        ForeignFile{"cafSox", soxWrites({"-b", "16", "-t", "caf"}), 4, 1.0f / (1 << 15)},
        // libsndfile: its encodings, its RF64, and a title chunk after the samples.
        ForeignFile{"sndfilePcm16", sndfileWrites(SF_FORMAT_WAV | SF_FORMAT_PCM_16), 4, 1.0f / (1 << 15)},
        ForeignFile{"sndfileDouble", sndfileWrites(SF_FORMAT_WAV | SF_FORMAT_DOUBLE), 16, 0.0f},
        ForeignFile{"sndfileULaw", sndfileWrites(SF_FORMAT_WAV | SF_FORMAT_ULAW), 2, 0.02f},
        ForeignFile{"sndfileExtensible", sndfileWrites(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24), 6,
                    1.0f / (1 << 23)},
        ForeignFile{"sndfileRf64", sndfileWrites(SF_FORMAT_RF64 | SF_FORMAT_FLOAT), 8, 0.0f},
        ForeignFile{"sndfileTitled", sndfileWrites(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "A title"), 4,
                    1.0f / (1 << 15)},
        ForeignFile{"sndfileRf64Titled", sndfileWrites(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "A title"), 4,
                    1.0f / (1 << 15)},
        ForeignFile{"cafSndfile", sndfileWrites(SF_FORMAT_CAF | SF_FORMAT_PCM_16), 4, 1.0f / (1 << 15)},
        ForeignFile{"cafSndfile24", sndfileWrites(SF_FORMAT_CAF | SF_FORMAT_PCM_24), 6, 1.0f / (1 << 23)},
        ForeignFile{"cafSndfileALaw", sndfileWrites(SF_FORMAT_CAF | SF_FORMAT_ALAW), 2, 0.02f},
        ForeignFile{"cafSndfileTitled", sndfileWrites(SF_FORMAT_CAF | SF_FORMAT_FLOAT, "A title"), 8, 0.0f},
        // Headers that no installed tool writes.
        ForeignFile{"sizesLeftAtZero", sizesLeftAtZero(), 4, 1.0f / (1 << 15)},
        ForeignFile{"oddChunks", oddChunks(), 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadShapes, AChunkAfterTheSamplesIsNoAudio) {
    // libsndfile writes the text chunk after the samples; the file is whole, so nothing more is read.
    TempDir dir;
    writeSoundFile(dir / "titled.wav", ChannelBuffer(2, std::vector<float>(1000)), sampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16, "A title long enough to hold a few frames of samples");
    EXPECT_EQ(AudioIO::blockPeaks(dir / "titled.wav", 480).frames, 1000);
    EXPECT_EQ(AudioIO::read(dir / "titled.wav", 0, 5000)[0].size(), 1000u);
}

TEST(ReadErrors, SpecialFilesAreRefusedWithoutWaiting) {
    // A FIFO without a writer would block a plain open forever; a device would be read without end.
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    for (const std::filesystem::path& file :
         {dir / "fifo.wav", std::filesystem::path("/dev/zero"), std::filesystem::path("/dev/null")}) {
        try {
            AudioIO::blockPeaks(file, 480);
            ADD_FAILURE() << file << " opened";
        } catch (const AudioFileError& error) {
            EXPECT_EQ(std::string(error.what()), file.string() + ": Not a regular file");
        }
        EXPECT_THROW(AudioIO::read(file, 0, 100), AudioFileError) << file;
    }
    // Nor is a FIFO reached through a playlist that names it.
    writeBytes(dir / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" +
                                      (dir / "fifo.wav").string() + "\n#EXT-X-ENDLIST\n");
    EXPECT_THROW(AudioIO::blockPeaks(dir / "list.m3u8", 480), AudioFileError);
}

// Patches the frame count of an MP3's Xing/Info header.
std::string withClaimedMpegFrames(std::string mp3, uint32_t claimed) {
    size_t at = mp3.find("Info");
    if (at == std::string::npos) at = mp3.find("Xing");
    if (at == std::string::npos) return {};
    for (int i = 0; i < 4; ++i)
        mp3[at + 8 + static_cast<size_t>(i)] = static_cast<char>(claimed >> (24 - 8 * i));
    return mp3;
}

TEST(ReadErrors, LengthsFollowWhatTheFileHoldsNotWhatItClaims) {
    TempDir dir;
    writeSoundFile(dir / "source.wav", stereoTone(length), sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "honest.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
    const int64_t held = AudioIO::blockPeaks(dir / "honest.mp3", 480).frames;
    // A million MPEG frames claimed over a few kilobytes: over a billion sample frames, 9 GB as floats.
    std::ifstream in(dir / "honest.mp3", std::ios::binary);
    const auto lying = withClaimedMpegFrames({std::istreambuf_iterator<char>(in), {}}, 1000000);
    ASSERT_FALSE(lying.empty()) << "the encoder wrote no Xing/Info header";
    writeBytes(dir / "lying.mp3", lying);
    EXPECT_NEAR(static_cast<double>(AudioIO::blockPeaks(dir / "lying.mp3", 480).frames),
                static_cast<double>(held), 1152);
    EXPECT_NEAR(static_cast<double>(AudioIO::read(dir / "lying.mp3", 0, int64_t{1} << 40)[0].size()),
                static_cast<double>(held), 1152);

    // An Ogg stream cut short has no last page to take its length from: what it holds is counted.
    const int64_t tenSeconds = 10 * sampleRate;
    writeSoundFile(dir / "whole.ogg", stereoTone(tenSeconds), sampleRate, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::filesystem::copy_file(dir / "whole.ogg", dir / "cut.ogg");
    std::filesystem::resize_file(dir / "cut.ogg", std::filesystem::file_size(dir / "whole.ogg") / 2);
    const auto peaks = AudioIO::blockPeaks(dir / "cut.ogg", 480);
    EXPECT_GT(peaks.frames, tenSeconds / 4);
    EXPECT_LT(peaks.frames, tenSeconds * 3 / 4);
    EXPECT_EQ(static_cast<int64_t>(AudioIO::read(dir / "cut.ogg", 0, tenSeconds)[0].size()), peaks.frames);
}

// Whether `body` completes in a child process that may take only `headroom` bytes of address space
// beyond what this process already maps.
bool completesWithin(size_t headroom, const std::function<void()>& body) {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const auto limit = static_cast<rlim_t>(pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + headroom);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit capped{limit, limit};
        setrlimit(RLIMIT_AS, &capped);
        try {
            body();
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ReadErrors, MemoryFollowsWhatTheFileHoldsNotWhatItsHeaderClaims) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no address-space cap fits it";
#endif
    TempDir dir;
    writeSoundFile(dir / "source.wav", stereoTone(length), sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "honest.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
    std::ifstream in(dir / "honest.mp3", std::ios::binary);
    writeBytes(dir / "lying.mp3", withClaimedMpegFrames({std::istreambuf_iterator<char>(in), {}}, 1000000));
    // A float WAV header claiming 1024 channels (libsndfile's most) over ten frames' worth of bytes.
    const auto little = [](uint32_t v, int bytes) {
        return std::string(reinterpret_cast<const char*>(&v), bytes);
    };
    const uint32_t channels = 1024, frameBytes = 4 * channels, data = 10 * frameBytes;
    writeBytes(dir / "wide.wav", "RIFF" + little(36 + data, 4) + "WAVEfmt " + little(16, 4) + little(3, 2) +
                                     little(channels, 2) + little(sampleRate, 4) +
                                     little(sampleRate * frameBytes, 4) + little(frameBytes, 2) +
                                     little(32, 2) + "data" + little(data, 4) + std::string(data, '\0'));
    ASSERT_EQ(AudioIO::read(dir / "wide.wav", 0, 100)[0].size(), 10u);

    for (const char* name : {"lying.mp3", "wide.wav"}) {
        const auto file = dir / name;
        EXPECT_TRUE(completesWithin(size_t{512} << 20, [&] {
            const auto peaks = AudioIO::blockPeaks(file, 480);
            AudioIO::read(file, 0, peaks.frames);
        })) << name;
    }
}

} // namespace
