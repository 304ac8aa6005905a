#include "audio/audio_io.h"
#include "capture/capture_error.h"
#include "support/dsp_signals.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sndfile.h>
#include <string>

// FFmpeg's libraries are loaded by the program only for the files that need them. The dynamic loader's
// own report (LD_DEBUG=libs) names every library the process loads.

namespace {

const ChannelBuffer tone = Signals::both(Signals::sine(48000, 48000, 1000, 0.5));

struct TypeCase {
    const char* name;
    int sndfileFormat; // 0: written as M4A by the program's own writer
    bool needsFfmpeg;
};

class FfmpegModuleByType : public testing::TestWithParam<TypeCase> {};

TEST_P(FfmpegModuleByType, IsLoadedOnlyForWhatLibsndfileCannotRead) {
    const TypeCase& c = GetParam();
    TempDir dir;
    const auto file = dir / (std::string("tone.") + c.name);
    if (c.sndfileFormat)
        writeSoundFile(file, tone, 48000, c.sndfileFormat);
    else
        AudioIO::write(file, tone, 48000, ExportFormat::m4a);

    const auto result = runTidemark({"--measure", file.string()}, {{"LD_DEBUG", "libs"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("MEASURE I=")) << result.out;
    EXPECT_EQ(result.err.find("libavcodec") != std::string::npos, c.needsFfmpeg);
    EXPECT_EQ(result.err.find("libavformat") != std::string::npos, c.needsFfmpeg);
}

INSTANTIATE_TEST_SUITE_P(Types, FfmpegModuleByType,
                         testing::Values(TypeCase{"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
                                         TypeCase{"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, false},
                                         TypeCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
                                         TypeCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
                                         TypeCase{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true},
                                         TypeCase{"m4a", 0, true}),
                         [](const testing::TestParamInfo<TypeCase>& info) {
                             return std::string(info.param.name);
                         });

// A broken module found first on the library path: the files that need it fail as unreadable files do,
// naming the file and the loader's reason, and the others never notice.
TEST(FfmpegModule, ThatCannotBeLoadedFailsOnlyTheFilesThatNeedIt) {
    TempDir dir;
    writeBytes(dir / "libtidemark_ffmpeg.so", "not a library");
    writeSoundFile(dir / "tone.wav", tone, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    AudioIO::write(dir / "tone.m4a", tone, 48000, ExportFormat::m4a);
    const std::map<std::string, std::string> brokenModule = {{"LD_LIBRARY_PATH", dir.path().string()}};

    const auto wav = runTidemark({"--measure", (dir / "tone.wav").string()}, brokenModule);
    EXPECT_EQ(wav.status, 0) << wav.err;
    EXPECT_TRUE(wav.out.starts_with("MEASURE I=")) << wav.out;

    const auto m4a = runTidemark({"--measure", (dir / "tone.m4a").string()}, brokenModule);
    EXPECT_EQ(m4a.status, 2);
    EXPECT_TRUE(m4a.out.starts_with("MEASURE failed: " + (dir / "tone.m4a").string() + ": ")) << m4a.out;
    EXPECT_NE(m4a.out.find("libtidemark_ffmpeg.so"), std::string::npos) << m4a.out;
}

// The same for an export, in a fresh copy of this test program (the loader reads its path at start):
// the writer's status says a library could not be accessed, and no file is made.
TEST(FfmpegModuleDeathTest, ThatCannotBeLoadedFailsAnM4aExportWithAStatus) {
    TempDir dir;
    writeBytes(dir / "libtidemark_ffmpeg.so", "not a library");
    const char* before = std::getenv("LD_LIBRARY_PATH");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("LD_LIBRARY_PATH", dir.path().c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            try {
                AudioIO::write(dir / "song.m4a", tone, 48000, ExportFormat::m4a);
            } catch (const CaptureError& error) {
                std::exit(error == CaptureError::file(-ELIBACC) ? 3 : 4);
            }
            std::exit(5);
        },
        testing::ExitedWithCode(3), "");
    if (saved)
        setenv("LD_LIBRARY_PATH", saved->c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    EXPECT_FALSE(std::filesystem::exists(dir / "song.m4a"));
}

} // namespace
