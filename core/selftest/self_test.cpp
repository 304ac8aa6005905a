/*
 * Runs the groups of checks and keeps one shared score. run() zeroes the failure counter,
 * runChecks() calls the groups one after another, check() adds to the counter as results come in,
 * and conclude() turns it into the last line and the exit status. The groups also borrow
 * formatted() for their names and details, and writeCAF() to put a generated take on disk.
 */
#include "selftest/self_test.h"

#include "audio/audio_file_error.h"
#include "capture/take_file.h"
#include "selftest/checks.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sndfile.h>
#include <system_error>
#include <vector>

namespace SelfTest {

int run(const std::filesystem::path& dir) {
    fails = 0;
    runChecks(dir);
    return conclude();
}

void runChecks(const std::filesystem::path& dir) {
    std::error_code ignored; // a folder that cannot be made shows as "pipeline threw" when written to
    std::filesystem::create_directories(dir, ignored);
    for (const double sampleRate : {44100.0, 48000.0}) {
        std::printf("== fs %.0f\n", sampleRate);
        checkMeasuring(sampleRate);
        checkTake(dir, sampleRate);
    }
    checkTitles();
    checkGate();
    checkStrings();
}

int conclude() {
    if (fails == 0)
        std::printf("SELFTEST OK\n");
    else
        std::printf("SELFTEST FAILED %d\n", fails);
    std::fflush(stdout);
    // A POSIX exit status keeps only its low 8 bits, so without the cap 256 failures would read as
    // 0, a success.
    return std::min(fails, 100);
}

void check(const std::string& name, bool ok, const std::string& detail) {
    std::printf("%s %s", ok ? "PASS" : "FAIL", name.c_str());
    if (!detail.empty()) std::printf("  [%s]", detail.c_str());
    std::printf("\n");
    if (!ok) ++fails;
}

std::string formatted(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    // The first pass writes nothing and only measures. It runs on a copy because vsnprintf uses up
    // the argument list, which the second pass still needs.
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // One more than the length, for the terminating zero that vsnprintf writes and pop_back()
    // removes. A negative length, its error result, ends as an empty string.
    std::string out(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, arguments);
    va_end(arguments);
    out.pop_back();
    return out;
}

void writeCAF(const std::filesystem::path& file, const ChannelBuffer& channels, double sampleRate) {
    // A take is only ever created new; a self-test run again in the same folder writes its own file anew.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    SoundFileHandle handle = createTakeFile(file, sampleRate);

    // The longer channel is cut to the shorter; at() throws when there are fewer than two.
    const size_t frames = std::min(channels.at(0).size(), channels.at(1).size());
    std::vector<float> interleaved(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = channels[0][i];
        interleaved[2 * i + 1] = channels[1][i];
    }
    if (sf_writef_float(handle.get(), interleaved.data(), static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames))
        throw AudioFileError(sf_strerror(handle.get()));
    // Closed by hand so that an error while finishing the file is reported.
    if (sf_close(handle.release()) != 0) throw AudioFileError("The CAF file could not be finished.");
}

} // namespace SelfTest
