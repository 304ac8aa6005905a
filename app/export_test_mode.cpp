/*
 * Tests that the music folder accepts exports by writing a short WAV tone into a folder of its own
 * there, reading its frame count back and removing the folder. Prints one line and returns 0, or 2
 * when a step throws.
 */
#include "app/core_application.h"
#include "app/service_modes.h"
#include "audio/audio_file_reader.h"
#include "audio/audio_io.h"
#include "session/session_folders.h"

#include <cmath>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace {

// One second of a 440 Hz tone at -20 dBFS, the same in both channels.
ChannelBuffer testTone() {
    std::vector<float> tone(48000);
    // The constant is 2 pi times 440, so over 48000 it is the phase step per sample; the factor
    // 0.1 gives the -20 dB.
    for (size_t j = 0; j < tone.size(); ++j)
        tone[j] = static_cast<float>(std::sin(static_cast<double>(j) * 2764.601535159018 / 48000)) * 0.1f;
    return {tone, tone};
}

} // namespace

int runExportTestMode() {
    const auto app = makeCoreApplication();
    const std::filesystem::path base = SessionFolders::musicDir();
    // The process id keeps runs at the same time out of each other's folder.
    const std::filesystem::path folder = base / ("_write-test-" + std::to_string(getpid()));
    try {
        std::filesystem::create_directories(folder);
        const auto file = folder / "test.wav";
        AudioIO::write(file, testTone(), 48000, ExportFormat::wav);
        // The reader is a temporary and is gone before the folder is removed.
        const int64_t frames = AudioFileReader(file).frames();
        std::filesystem::remove_all(folder);
        std::printf("EXPORTTEST ok frames=%lld dir=%s\n", static_cast<long long>(frames), base.c_str());
        return 0;
    } catch (const std::filesystem::filesystem_error& e) {
        // The system's own words ("Permission denied"), without the library's prefix and paths.
        std::printf("EXPORTTEST failed: %s dir=%s\n", e.code().message().c_str(), base.c_str());
    } catch (const std::exception& e) {
        // A filesystem_error is a std::exception too, so its own handler has to come first.
        std::printf("EXPORTTEST failed: %s dir=%s\n", e.what(), base.c_str());
    }
    return 2;
}
