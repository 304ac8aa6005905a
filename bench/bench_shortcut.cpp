// How soon the waiting window starts a take when asked from another program: a press of the key the
// desktop bound through its shortcut portal (the real portal front end with the tests' desktop backend, on
// a bus of its own), timed from the moment the backend passes the press on, and `tidemark --toggle` as a
// desktop's own keyboard settings run it, timed from its start; both until the take is in the work folder.
// The window is offscreen, inside a PipeWire session (make bench runs in scripts/audio-session). Each is
// judged against what a user would otherwise bind to a key: starting pw-record, until its file holds the
// first of the sound.
#include "bench_processes.h"
#include "support/private_bus.h"
#include "support/shortcut_portal.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Times pw-record's start to its first sound. The desktop's key reaches a window that runs already and has
// only to open a stream: no slower. `tidemark --toggle` starts a program, which asks the window, which opens
// its stream: two starts to pw-record's one, so at most twice.
constexpr double keyGoalRatio = 1;
constexpr double toggleGoalRatio = 2;
constexpr int requests = 7;

// The program's window, waiting with the settings a person who records the whole computer leaves, in
// settings and a work folder of its own, on this process's session bus.
class WaitingWindow {
  public:
    explicit WaitingWindow(const TempDir& dir) : work_(dir / "cache" / "Orvane-Tidemark") {
        std::filesystem::create_directories(dir / "config" / "Orvane");
        std::ofstream(dir / "config" / "Orvane" / "Tidemark.conf")
            << "[General]\nsource=system\nautoArm=false\n";
        program_ = spawn({TIDEMARK_BINARY}, {{"HOME", (dir / "home").string()},
                                             {"XDG_CONFIG_HOME", (dir / "config").string()},
                                             {"XDG_CACHE_HOME", (dir / "cache").string()},
                                             {"QT_QPA_PLATFORM", "offscreen"},
                                             {"TIDEMARK_OFFSCREEN", "1"}});
    }
    ~WaitingWindow() { stop(program_); }
    WaitingWindow(const WaitingWindow&) = delete;
    WaitingWindow& operator=(const WaitingWindow&) = delete;

    // Whether it answers on the bus within `limit`.
    static bool there(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (!busNameTaken("com.orvane.Tidemark"))
            if (Clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(20ms);
        return true;
    }

    // The moment a take was seen in the work folder (`recording`) or none was left, looked for every
    // millisecond; nothing if that did not come within `limit`.
    std::optional<Clock::time_point> waitUntil(bool recording, std::chrono::seconds limit) const {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (hasTake() == recording) return Clock::now();
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

  private:
    bool hasTake() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(work_, error))
            if (entry.path().filename().string().starts_with("take-")) return true;
        return false;
    }

    std::filesystem::path work_;
    Child program_;
};

// Asks the window `requests` times to start a take and once more to stop it: `start` asks and says when
// the asking began, `stopTake` asks it to stop. The seconds from each start to its take, sorted; empty
// when a take did not come or did not go.
std::vector<double> startTimes(const WaitingWindow& window,
                               const std::function<std::optional<Clock::time_point>()>& start,
                               const std::function<void()>& stopTake) {
    std::vector<double> seconds;
    for (int request = 0; request < requests; ++request) {
        const auto asked = start();
        const auto recording = window.waitUntil(true, 10s);
        if (!asked || !recording) return {};
        seconds.push_back(std::chrono::duration<double>(*recording - *asked).count());
        stopTake();
        // A take stopped before any sound came is removed.
        if (!window.waitUntil(false, 10s)) return {};
        std::this_thread::sleep_for(200ms); // the window back at rest
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

// The seconds from starting pw-record on the sink's monitor until its file holds more than a header
// (sound has come through), `requests` times; empty when it did not record.
std::vector<double> pwRecordStartTimes(const TempDir& dir) {
    std::vector<double> seconds;
    const auto file = dir / "pw-record.wav";
    for (int request = 0; request < requests; ++request) {
        std::filesystem::remove(file);
        const auto started = Clock::now();
        Child recorder = startPwRecord(file);
        // A WAV header is well under 4 kB; PipeWire's first buffer of sound is larger.
        const auto recorded = [&file] {
            std::error_code error;
            const auto bytes = std::filesystem::file_size(file, error);
            return !error && bytes > 4096;
        };
        while (!recorded() && secondsSince(started) < 10) std::this_thread::sleep_for(1ms);
        const double elapsed = secondsSince(started);
        stop(recorder);
        if (elapsed >= 10) return {};
        seconds.push_back(elapsed);
    }
    return seconds;
}

void report(benchmark::State& state, const std::string& what, const std::vector<double>& seconds,
            const std::vector<double>& reference, double goalRatio) {
    const double ours = median(seconds), theirs = median(reference);
    state.counters["median_ms"] = 1000 * ours;
    state.counters["slowest_ms"] = 1000 * seconds.back();
    state.counters["pw_record_median_ms"] = 1000 * theirs;
    const std::string rounds = ", median of " + std::to_string(seconds.size());
    printFigure(what + ", times pw-record's start to its first sound" + rounds + " (window offscreen)",
                ours / theirs, "x", "<= " + std::to_string(static_cast<int>(goalRatio)) + "x",
                ours / theirs <= goalRatio);
    printFigure(what + rounds, ours, " s", "", std::nullopt);
    printFigure(what + ", slowest of " + std::to_string(seconds.size()), seconds.back(), " s", "",
                std::nullopt);
    printFigure("pw-record started to its first sound" + rounds, theirs, " s", "", std::nullopt);
}

void BM_ShortcutPressToTake(benchmark::State& state) {
    const PrivateBus bus;
    const TempDir dir;
    std::optional<ShortcutPortal> portal;
    try {
        portal.emplace(dir);
    } catch (const std::exception& error) {
        return state.SkipWithError((std::string("no shortcut portal: ") + error.what() +
                                    "; install-deps brings xdg-desktop-portal and python3-gi")
                                       .c_str());
    }
    const WaitingWindow window(dir);
    // The window has bound its key once the backend reports the session and the binding.
    if (!WaitingWindow::there(30s) || !portal->report(30) || !portal->report(30))
        return state.SkipWithError("the window did not bind its key");
    std::this_thread::sleep_for(1s); // past what the start left to do
    const auto press = [&]() -> std::optional<Clock::time_point> {
        ShortcutPortal::press("toggle-recording");
        // "press <seconds on the monotonic clock>", the clock of Clock.
        const auto line = portal->report();
        if (!line || !line->starts_with("press ")) return std::nullopt;
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::stod(line->substr(6)))));
    };
    for (auto _ : state) {
        const auto seconds = startTimes(window, press, [&] { press(); });
        if (seconds.empty())
            return state.SkipWithError("no take: no PipeWire server? Run inside scripts/audio-session");
        const auto reference = pwRecordStartTimes(dir);
        if (reference.empty()) return state.SkipWithError("pw-record recorded nothing");
        report(state, "desktop's key (portal Activated) to the take", seconds, reference, keyGoalRatio);
    }
}
BENCHMARK(BM_ShortcutPressToTake)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ToggleToTake(benchmark::State& state) {
    const PrivateBus bus;
    const TempDir dir;
    const WaitingWindow window(dir);
    if (!WaitingWindow::there(30s)) return state.SkipWithError("the window did not start");
    std::this_thread::sleep_for(1s); // past what the start left to do
    const auto toggle = [] {
        const auto started = Clock::now();
        Child asking = spawn({TIDEMARK_BINARY, "--toggle"});
        reapCpuPercent(asking);
        return started;
    };
    for (auto _ : state) {
        const auto ask = [&]() -> std::optional<Clock::time_point> { return toggle(); };
        const auto seconds = startTimes(window, ask, toggle);
        if (seconds.empty())
            return state.SkipWithError("no take: no PipeWire server? Run inside scripts/audio-session");
        const auto reference = pwRecordStartTimes(dir);
        if (reference.empty()) return state.SkipWithError("pw-record recorded nothing");
        report(state, "tidemark --toggle started to the take", seconds, reference, toggleGoalRatio);
    }
}
BENCHMARK(BM_ToggleToTake)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
