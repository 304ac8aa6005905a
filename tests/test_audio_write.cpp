#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "audio/flac_writer.h"
#include "audio/pcm24.h"
#include "audio/wav_writer.h"
#include "capture/capture_error.h"
#include "support/ffmpeg_decoded.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>

namespace {

constexpr double step24 = 1.0 / 8388608.0;

// Noise with a slow sine under it: every sample value differs, and the AAC encoder has real work.
ChannelBuffer song(int64_t frames, double sampleRate) {
    ChannelBuffer c(2, std::vector<float>(static_cast<size_t>(frames)));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (size_t i = 0; i < c[0].size(); ++i) {
        const double tone = 0.6 * std::sin(2 * M_PI * 330 * static_cast<double>(i) / sampleRate);
        c[0][i] = static_cast<float>(tone) + noise(random);
        c[1][i] = static_cast<float>(-tone) + noise(random);
    }
    return c;
}

// FFmpeg's own view of the file's audio stream, independent of our readers.
std::map<std::string, std::string> probe(const std::filesystem::path& file) {
    const auto result = runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                    "stream=codec_name,profile,channels,sample_rate,bits_per_sample,"
                                    "bits_per_raw_sample,bit_rate,duration_ts,time_base",
                                    "-of", "default=noprint_wrappers=1", file.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::string> fields;
    for (const auto& line : linesOf(result.out)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

struct WriteCase {
    double sampleRate;
    int64_t frames;
};

std::string caseName(const testing::TestParamInfo<WriteCase>& info) {
    return std::to_string(static_cast<int>(info.param.sampleRate)) + "Hz_" +
           std::to_string(info.param.frames) + "frames";
}

class WriteRoundTrip : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteRoundTrip, WavIs24BitStereoWithEverySampleWithinHalfAStep) {
    const auto [sampleRate, frames] = GetParam();
    TempDir dir;
    const auto file = dir / "song.wav";
    const ChannelBuffer input = song(frames, sampleRate);
    AudioIO::write(file, input, sampleRate, ExportFormat::wav);

    auto fields = probe(file);
    EXPECT_EQ(fields["codec_name"], "pcm_s24le");
    EXPECT_EQ(fields["channels"], "2");
    EXPECT_EQ(fields["sample_rate"], std::to_string(static_cast<int>(sampleRate)));
    EXPECT_EQ(fields["bits_per_sample"], "24");
    if (frames > 0) {
        EXPECT_EQ(fields["duration_ts"], std::to_string(frames));
    }

    const ChannelBuffer back = AudioIO::read(file, 0, frames + 100);
    ASSERT_EQ(back[0].size(), static_cast<size_t>(frames));
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < back[ch].size(); ++i)
            ASSERT_LE(std::abs(static_cast<double>(back[ch][i]) - input[ch][i]), step24 / 2 + 1e-12)
                << "channel " << ch << " frame " << i;
}

TEST_P(WriteRoundTrip, M4aIsAacLcStereoOfTheInputsExactLength) {
    const auto [sampleRate, frames] = GetParam();
    TempDir dir;
    const auto file = dir / "song.m4a";
    AudioIO::write(file, song(frames, sampleRate), sampleRate, ExportFormat::m4a);

    auto fields = probe(file);
    EXPECT_EQ(fields["codec_name"], "aac");
    if (frames > 0) { // FFmpeg names the profile once it has decoded a packet
        EXPECT_EQ(fields["profile"], "LC");
    }
    EXPECT_EQ(fields["channels"], "2");
    EXPECT_EQ(fields["sample_rate"], std::to_string(static_cast<int>(sampleRate)));
    // The encoder's priming and last-packet padding are hidden by the edit list, which FFmpeg applies.
    const int64_t probed = fields["duration_ts"] == "N/A" ? 0 : std::stoll(fields["duration_ts"]);
    EXPECT_EQ(fields["time_base"], "1/" + std::to_string(static_cast<int>(sampleRate)));
    EXPECT_LE(std::abs(probed - frames), 1);
    if (frames >= static_cast<int64_t>(sampleRate)) {
        const double bitRate = std::stod(fields["bit_rate"]);
        EXPECT_NEAR(bitRate, 256000, 256000 * 0.1);
    }

    AudioFileReader reader(file);
    EXPECT_EQ(reader.frames(), frames);
    EXPECT_EQ(reader.sampleRate(), sampleRate);
    EXPECT_EQ(AudioIO::read(file, 0, frames + 5000)[0].size(), static_cast<size_t>(frames));
}

// A FLAC holds, losslessly, exactly the 24-bit samples of the WAV of the same song: libsndfile and FFmpeg
// both decode it to the WAV's samples.
TEST_P(WriteRoundTrip, FlacDecodesToExactlyTheSamplesOfTheWav) {
    const auto [sampleRate, frames] = GetParam();
    TempDir dir;
    const ChannelBuffer input = song(frames, sampleRate);
    AudioIO::write(dir / "song.wav", input, sampleRate, ExportFormat::wav);
    AudioIO::write(dir / "song.flac", input, sampleRate, ExportFormat::flac);

    auto fields = probe(dir / "song.flac");
    EXPECT_EQ(fields["codec_name"], "flac");
    EXPECT_EQ(fields["channels"], "2");
    EXPECT_EQ(fields["sample_rate"], std::to_string(static_cast<int>(sampleRate)));
    EXPECT_EQ(fields["bits_per_raw_sample"], "24");

    AudioFileReader reader(dir / "song.flac");
    EXPECT_EQ(reader.frames(), frames);
    EXPECT_EQ(reader.sampleRate(), sampleRate);
    EXPECT_EQ(AudioIO::read(dir / "song.flac", 0, frames + 100),
              AudioIO::read(dir / "song.wav", 0, frames + 100));
    if (frames == 0) return;
    // FFmpeg's decoder, not ours: the raw 24-bit samples of both files, byte for byte.
    const auto decoded = [](const std::filesystem::path& file) {
        const auto result = runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-f",
                                        "s24le", "-c:a", "pcm_s24le", "-"});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    };
    const std::string fromFlac = decoded(dir / "song.flac");
    EXPECT_EQ(fromFlac.size(), static_cast<size_t>(frames) * 6);
    EXPECT_TRUE(fromFlac == decoded(dir / "song.wav"));
}

// Opus at 48 kHz whatever the song's rate, MP3 at the song's own: decoded, either is the song's length to
// the millisecond, with the music where it was written (no priming left at the start).
TEST_P(WriteRoundTrip, OpusAndMp3DecodeToTheSongsLength) {
    const auto [sampleRate, frames] = GetParam();
    const struct {
        ExportFormat format;
        const char* codec;
        double fileRate;
    } cases[] = {{ExportFormat::opus, "opus", 48000}, {ExportFormat::mp3, "mp3", sampleRate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        TempDir dir;
        const auto file = dir / ("song." + std::string(exportFormatRow(c.format).extension));
        AudioIO::write(file, song(frames, sampleRate), sampleRate, c.format);
        auto fields = probe(file);
        EXPECT_EQ(fields["codec_name"], c.codec);
        EXPECT_EQ(fields["channels"], "2");
        EXPECT_EQ(fields["sample_rate"], std::to_string(static_cast<int>(c.fileRate)));
        const double expected = static_cast<double>(frames) * c.fileRate / sampleRate;
        const auto decoded = static_cast<double>(ffmpegDecoded(file)[0].size());
        // FFmpeg decodes an MP3 of less than one frame (1152 samples) a few dozen samples long, also the one
        // its own command line writes.
        if (c.format == ExportFormat::mp3 && frames < 1152)
            EXPECT_LT(decoded, 1152);
        else
            EXPECT_NEAR(decoded, expected, c.fileRate / 1000);
        EXPECT_EQ(AudioFileReader(file).sampleRate(), c.fileRate);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriteRoundTrip,
                         testing::Values(WriteCase{44100, 0}, WriteCase{44100, 1}, WriteCase{44100, 1000},
                                         WriteCase{44100, 441000}, WriteCase{48000, 0}, WriteCase{48000, 1},
                                         WriteCase{48000, 1000}, WriteCase{48000, 480000}),
                         caseName);

// A 1 kHz tone after 0.5 s of silence: decoded by FFmpeg, its onset is where it was written, also through
// the resampler that takes a 44.1 kHz song to Opus's 48 kHz.
TEST(WriteOpusAndMp3, KeepTheMusicInPlace) {
    for (const double sampleRate : {44100.0, 48000.0}) {
        const auto lead = static_cast<size_t>(sampleRate / 2);
        ChannelBuffer input(2, std::vector<float>(static_cast<size_t>(sampleRate * 2)));
        for (size_t i = lead; i < input[0].size(); ++i)
            input[0][i] = input[1][i] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * (i - lead) / sampleRate));
        for (const auto format : {ExportFormat::opus, ExportFormat::mp3}) {
            SCOPED_TRACE(std::string(valueName(format)) + " " + std::to_string(sampleRate));
            TempDir dir;
            const auto file = dir / ("onset." + std::string(exportFormatRow(format).extension));
            AudioIO::write(file, input, sampleRate, format);
            const double fileRate = format == ExportFormat::opus ? 48000 : sampleRate;
            const ChannelBuffer back = ffmpegDecoded(file);
            size_t onset = 0;
            while (onset < back[0].size() && std::abs(back[0][onset]) < 0.05f) ++onset;
            // The first sample above 0.05 comes 2 after the start of the tone; a millisecond either way.
            EXPECT_NEAR(static_cast<double>(onset), fileRate / 2 + 2, fileRate / 1000);
        }
    }
}

// An MP3 starts with a Xing ("Info" for a constant rate) frame carrying LAME's encoder delay and padding,
// which players read for the length and for dropping the priming.
TEST(WriteOpusAndMp3, Mp3HasALameHeader) {
    TempDir dir;
    AudioIO::write(dir / "song.mp3", song(48000, 48000), 48000, ExportFormat::mp3);
    const std::string start = readBytes(dir / "song.mp3").substr(0, 65536);
    const auto xing = start.find("Xing");
    ASSERT_NE(xing, std::string::npos);
    EXPECT_NE(start.find("LAME", xing), std::string::npos);
}

TEST(WriteM4a, KeepsTheMusicInPlace) {
    // A 1 kHz tone that starts after 0.5 s of silence: after decoding, the onset is where it was written,
    // so the priming samples were dropped and nothing was shifted.
    constexpr double sampleRate = 48000;
    ChannelBuffer input(2, std::vector<float>(96000));
    for (size_t i = 24000; i < input[0].size(); ++i)
        input[0][i] = input[1][i] =
            static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * (i - 24000.0) / sampleRate));
    TempDir dir;
    AudioIO::write(dir / "onset.m4a", input, sampleRate, ExportFormat::m4a);
    const ChannelBuffer back = AudioIO::read(dir / "onset.m4a", 0, 96000);
    ASSERT_EQ(back[0].size(), input[0].size());
    size_t onset = 0;
    while (onset < back[0].size() && std::abs(back[0][onset]) < 0.05f) ++onset;
    EXPECT_NEAR(static_cast<double>(onset), 24000 + 2, 4); // the first sample above 0.05 comes 2 later
}

TEST(WriteExport, WavAndFlacClipBeyondFullScaleInsteadOfWrapping) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ChannelBuffer input = {{1.5f, -1.5f, 1.0f, -1.0f, nan, inf},
                                 {-inf, 0.25f, 0.0f, -0.0f, 2.0f, -2.0f}};
    TempDir dir;
    const float top = static_cast<float>(8388607 * step24);
    for (const auto format : {ExportFormat::wav, ExportFormat::flac}) {
        const auto file = dir / ("hot." + std::string(valueName(format)));
        AudioIO::write(file, input, 44100, format);
        const ChannelBuffer back = AudioIO::read(file, 0, 6);
        EXPECT_EQ(back[0], (std::vector<float>{top, -1.0f, top, -1.0f, 0.0f, top})) << file;
        EXPECT_EQ(back[1], (std::vector<float>{-1.0f, 0.25f, 0.0f, 0.0f, top, -1.0f})) << file;
    }
}

TEST(Pcm24, RoundsToTheNearestStepInsideTheRange) {
    const struct {
        float in;
        int32_t out;
    } cases[] = {
        {0.0f, 0},
        {static_cast<float>(0.49 * step24), 0},
        {static_cast<float>(0.51 * step24), 1},
        {static_cast<float>(-0.51 * step24), -1},
        {static_cast<float>(1000.5 * step24), 1001},
        {0.5f, 4194304},
        {1.0f, 8388607},
        {-1.0f, -8388608},
        {1e30f, 8388607},
        {-1e30f, -8388608},
        {std::numeric_limits<float>::infinity(), 8388607},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pcm24(c.in), c.out) << c.in;

    // Half a step, and the floats either side of it, anywhere in the range: ties go away from zero as
    // std::round has them.
    const auto rounded = [](float x) {
        return static_cast<int32_t>(
            std::clamp(std::round(static_cast<double>(x) * 8388608.0), -8388608.0, 8388607.0));
    };
    size_t differing = 0;
    for (int64_t k = -8388609; k <= 8388608; k += 4099)
        for (const int64_t step : {k, k / 4099, k / (4099 * 64)}) {
            const auto half = static_cast<float>((static_cast<double>(step) + 0.5) * step24);
            for (const float x : {std::nextafter(half, -2.0f), half, std::nextafter(half, 2.0f)})
                differing += pcm24(x) != rounded(x);
        }
    EXPECT_EQ(differing, 0u);
}

TEST(WriteExport, ReplacesAnExistingFile) {
    for (const auto format : allExportFormats) {
        TempDir dir;
        const auto file = dir / (std::string("song.") + std::string(valueName(format)));
        AudioIO::write(file, song(48000, 48000), 48000, format);
        AudioIO::write(file, song(4800, 48000), 48000, format);
        EXPECT_EQ(AudioFileReader(file).frames(), 4800) << valueName(format);
        AudioIO::write(file, {{}, {}}, 48000, format);
        // An MP3 of less than one frame decodes a few dozen samples long (see
        // OpusAndMp3DecodeToTheSongsLength).
        if (format == ExportFormat::mp3)
            EXPECT_LT(AudioFileReader(file).frames(), 1152);
        else
            EXPECT_EQ(AudioFileReader(file).frames(), 0) << valueName(format);
    }
}

// A WAV or FLAC written a stretch at a time and started over part way, as the mastering hands a song
// over: the file holds what came after the last restart, every frame of it and nothing before it, in
// stretches that do not fall on the writer's own chunks.
template <class Writer> void writtenInStretchesAndStartedOver(const std::filesystem::path& file) {
    const ChannelBuffer first = song(150000, 48000);
    ChannelBuffer last = first;
    for (auto& channel : last)
        for (float& x : channel) x *= -0.5f;
    Writer writer(file, 48000);
    writer.add(first, 0, 70001);
    writer.restart();
    for (size_t begin = 0; begin < 150000; begin += 65537)
        writer.add(last, begin, std::min<size_t>(150000, begin + 65537));
    writer.finish();
    const ChannelBuffer written = AudioIO::read(file, 0, 1 << 20);
    ASSERT_EQ(written[0].size(), last[0].size()) << file;
    size_t differing = 0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < last[ch].size(); ++i)
            differing += std::lround(written[ch][i] * 8388608.0) != pcm24(last[ch][i]);
    EXPECT_EQ(differing, 0u) << file;
}

TEST(WriteExport, WrittenInStretchesAndStartedOverHoldsOnlyTheLastSong) {
    TempDir dir;
    writtenInStretchesAndStartedOver<AudioIO::WavWriter>(dir / "song.wav");
    writtenInStretchesAndStartedOver<AudioIO::FlacWriter>(dir / "song.flac");
}

TEST(WriteExport, FailuresAreFileErrorsWithTheSystemsStatus) {
    TempDir dir;
    writeBytes(dir / "plain", "not a folder");
    const struct {
        std::filesystem::path file;
        int32_t status;
    } cases[] = {
        {dir / "missing" / "song", -ENOENT},
        {dir / "plain" / "song", -ENOTDIR},
    };
    for (const auto& c : cases) {
        for (const auto format : allExportFormats) {
            try {
                AudioIO::write(c.file, song(100, 44100), 44100, format);
                ADD_FAILURE() << c.file << " was written";
            } catch (const CaptureError& e) {
                EXPECT_EQ(e, CaptureError::file(c.status))
                    << c.file << " " << valueName(format) << " " << e.text();
            }
        }
    }
}

TEST(WriteExport, PathsAreFilesEvenWhenTheyLookLikeProtocols) {
    TempDir dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const char* name : {"pipe:1.m4a", "file:x.m4a", "http:y.m4a"})
        AudioIO::write(name, song(2048, 44100), 44100, ExportFormat::m4a);
    std::filesystem::current_path(before);
    for (const char* name : {"pipe:1.m4a", "file:x.m4a", "http:y.m4a"})
        EXPECT_EQ(AudioFileReader(dir / name).frames(), 2048) << name;
}

TEST(WriteExport, RefusesChannelsThatDoNotMakeAStereoSong) {
    TempDir dir;
    const ChannelBuffer shortRight = {std::vector<float>(10), std::vector<float>(9)};
    const ChannelBuffer mono = {std::vector<float>(10)};
    for (const auto format : allExportFormats) {
        for (const auto& channels : {shortRight, mono}) {
            EXPECT_THROW(AudioIO::write(dir / "x", channels, 44100, format), CaptureError);
        }
        EXPECT_THROW(AudioIO::write(dir / "x", song(10, 44100), 0, format), CaptureError);
        EXPECT_THROW(AudioIO::write(dir / "x", song(10, 44100), 44100.5, format), CaptureError);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

} // namespace
