/*
 * Records from a source named on the command line into a file for a set number of seconds, and
 * reports on standard output as it goes. The arguments choose the length, path, source and file
 * prefix, the engine starts on them, and a loop then prints peaks about once a second. Levels,
 * frame count and failure codes come from the engine's shared atomics, which this code polls. The
 * engine is torn down before the totals are printed, and the exit code tells a failed start (2)
 * from a take without frames (3).
 */
#include "app/arguments.h"
#include "app/core_application.h"
#include "app/service_modes.h"
#include "app/shortest_decimal.h"
#include "capture/capture_engine.h"
#include "capture/capture_error.h"
#include "platform/pipewire_audio_server.h"
#include "strings/decimal_text.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {
// Far beyond any useful probe, and small enough that the end time cannot overflow the clock.
constexpr double maxSeconds = 1e9;
// The source word that names one application: the name follows it.
constexpr std::string_view applicationWord = "app:";

// The floor keeps the logarithm finite: a peak of 0 prints as -200.0, 0.5 as -6.0 and 1.0 as 0.0.
float levelDB(float peak) {
    return 20 * std::log10(std::max(1e-10f, peak));
}

// Waits in an event loop rather than a sleep, so that Qt events are still delivered during the
// slice.
void runEventLoopFor(std::chrono::milliseconds slice) {
    QEventLoop loop;
    QTimer::singleShot(slice, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int runTapTestMode() {
    const auto application = makeCoreApplication();
    double seconds = 5;
    // A length that does not parse leaves the 5 seconds in place.
    if (const auto text = Args::argValue("--taptest", 1))
        if (const auto value = parseDecimal(*text)) seconds = std::min(*value, maxSeconds);
    const std::string path = Args::argValue("--taptest", 2).value_or("/tmp/tap.caf");
    const std::string sourceWord = Args::argValue("--taptest", 3).value_or("system");
    // A word that is neither "browsers" nor starts with "app:" falls back to the system source.
    CaptureSource source = sourceWord == "browsers" ? CaptureSource::browsers : CaptureSource::system;
    // "app:NAME": the application that names itself NAME, or whose binary is NAME.
    ApplicationRule chosen;
    if (sourceWord.starts_with(applicationWord)) {
        chosen.name = sourceWord.substr(applicationWord.size());
        if (chosen.name.empty()) {
            std::printf("TAPTEST failed: %s needs the name of an application\n", applicationWord.data());
            return 2;
        }
        source = CaptureSource::application;
    }
    const auto prefix = Args::argValue("--taptest", 4);

    CaptureEngine engine(std::make_unique<PipeWireAudioServer>());
    try {
        engine.start(source, path, prefix, Args::has("--wait"), chosen);
    } catch (const CaptureError& error) {
        std::printf("TAPTEST start failed: %s\n", error.text().c_str());
        return 2;
    }
    std::printf("TAPTEST started fs=%s\n", shortestDecimal(engine.sampleRate()).c_str());
    std::fflush(stdout);

    CaptureShared& shared = engine.shared();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The end time is checked only between one-second slices, so 2.5 seconds run as three slices.
    float maxPeak = 0;
    // A take that broke (server lost, stream failed, disk full) ends the waiting.
    while (std::chrono::steady_clock::now() < end && shared.failure.load(std::memory_order_relaxed) == 0) {
        runEventLoopFor(std::chrono::seconds(1));
        const float peakL = shared.peakL.load(std::memory_order_relaxed);
        const float peakR = shared.peakR.load(std::memory_order_relaxed);
        // Resetting the peaks makes the next line cover its own slice; maxPeak keeps the highest
        // of the whole take.
        shared.peakL.store(0, std::memory_order_relaxed);
        shared.peakR.store(0, std::memory_order_relaxed);
        maxPeak = std::max({maxPeak, peakL, peakR});
        std::printf("TAPTEST peak L %.1f R %.1f dBFS frames %lld\n", levelDB(peakL), levelDB(peakR),
                    static_cast<long long>(shared.frames.load(std::memory_order_relaxed)));
        std::fflush(stdout);
    }
    engine.teardown();
    const auto frames = static_cast<long long>(shared.frames.load(std::memory_order_relaxed));
    const int32_t failure = shared.failure.load(std::memory_order_relaxed);
    // Where the take holds silence for frames the capture lost, each on a line of its own.
    for (const Dropout& dropout : engine.dropouts())
        std::printf("TAPTEST dropout frame=%lld frames=%lld\n", static_cast<long long>(dropout.frame),
                    static_cast<long long>(dropout.frames));
    // A failure code takes precedence over the write error in this field. It leaves the exit code
    // alone: a broken take with at least one frame still returns 0.
    std::printf("TAPTEST done frames=%lld maxpeak=%.2f dBFS writeError=%d\n", frames, levelDB(maxPeak),
                failure != 0 ? failure : shared.writeError.load(std::memory_order_relaxed));
    return frames < 1 ? 3 : 0;
}
