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
            EXPECT_GT(std::string(error.what()).size(), std::string((dir / name).string()).size() + 2)
                << name;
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

struct TakeFormat {
    const char* name;
    int format;
    int64_t frameBytes;
};

class CutTakes : public testing::TestWithParam<TakeFormat> {
  protected:
    // A 1000-frame file, its bytes, and where its samples start (they run to the end of the file).
    void SetUp() override {
        writeSoundFile(dir / "whole", stereoTone(frames), fs, GetParam().format);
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

    static std::string readBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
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

TEST(ReadShapes, AChunkAfterTheSamplesIsNoAudio) {
    // libsndfile writes the text chunk after the samples; the file is whole, so nothing more is read.
    TempDir dir;
    SF_INFO info{};
    info.samplerate = fs;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((dir / "titled.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const std::vector<short> silence(2000, 0);
    sf_writef_short(file, silence.data(), 1000);
    sf_set_string(file, SF_STR_TITLE, "A title long enough to hold a few frames of samples");
    sf_close(file);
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
    writeSoundFile(dir / "source.wav", stereoTone(length), fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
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
    const int64_t tenSeconds = 10 * fs;
    writeSoundFile(dir / "whole.ogg", stereoTone(tenSeconds), fs, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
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
    writeSoundFile(dir / "source.wav", stereoTone(length), fs, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    encodeWithFfmpeg(dir / "source.wav", dir / "honest.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"});
    std::ifstream in(dir / "honest.mp3", std::ios::binary);
    writeBytes(dir / "lying.mp3", withClaimedMpegFrames({std::istreambuf_iterator<char>(in), {}}, 1000000));
    // A float WAV header claiming 1024 channels (libsndfile's most) over ten frames' worth of bytes.
    const auto little = [](uint32_t v, int bytes) {
        return std::string(reinterpret_cast<const char*>(&v), bytes);
    };
    const uint32_t channels = 1024, frameBytes = 4 * channels, data = 10 * frameBytes;
    writeBytes(dir / "wide.wav", "RIFF" + little(36 + data, 4) + "WAVEfmt " + little(16, 4) + little(3, 2) +
                                     little(channels, 2) + little(fs, 4) + little(fs * frameBytes, 4) +
                                     little(frameBytes, 2) + little(32, 2) + "data" + little(data, 4) +
                                     std::string(data, '\0'));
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
