// The window as a user meets it: `tidemark` on an X server of its own (Xvfb, drawn in software), inside a
// PipeWire session (make bench runs in scripts/audio-session). How soon its first frame is drawn after the
// program starts; what it costs while it waits, idle; and while it records a stream that pw-play plays,
// with a busy loop on every core.
#include "bench_processes.h"
#include "support/dsp_signals.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sndfile.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr double firstFrameGoalSeconds = 0.4;
constexpr double recordingGoalPercent = 1.5;
// One clock tick of CPU time in the idle window's ten seconds.
constexpr double idleGoalPercent = 0.1;
constexpr auto idleSpan = 10s;
constexpr auto recordingSpan = 20s;

// An X server on a display of its own, for as long as it lives.
class XServer {
  public:
    XServer() {
        for (int number = 90 + getpid() % 50; number < 200; ++number) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
            display_ = std::to_string(number);
            display_.insert(0, 1, ':');
            server_ = spawn({"Xvfb", display_, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
            for (int wait = 0; wait < 100; ++wait) {
                if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) return;
                std::this_thread::sleep_for(50ms);
            }
            break;
        }
        display_.clear();
    }
    ~XServer() { stop(server_); }
    const std::string& display() const { return display_; } // empty when none started

  private:
    Child server_;
    std::string display_;
};

// The program with its window, in settings and a work folder of its own, recording all the computer's
// sound (pw-play is no browser); `autoArm` as the user left it.
class Window {
  public:
    Window(const XServer& x, bool autoArm) : folder_(makeFolder()) {
        std::filesystem::create_directories(folder_ / "config" / "Orvane");
        std::ofstream(folder_ / "config" / "Orvane" / "Tidemark.conf")
            << "[General]\nsource=system\nautoArm=" << (autoArm ? "true" : "false") << "\n";
        program_ = spawn({TIDEMARK_BINARY}, {{"DISPLAY", x.display()},
                                             {"WAYLAND_DISPLAY", ""},
                                             {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                                             {"XDG_CACHE_HOME", (folder_ / "cache").string()},
                                             {"TIDEMARK_REPORT_FIRST_FRAME", "1"}});
        // "first frame <seconds on the monotonic clock>", the clock of Clock.
        const auto line = program_.out ? readLine(program_.out) : std::nullopt;
        if (line && line->starts_with("first frame ")) {
            const double at = std::stod(line->substr(12));
            const double started = std::chrono::duration<double>(program_.started.time_since_epoch()).count();
            firstFrame_ = at - started;
        }
    }
    ~Window() {
        stop(program_);
        std::filesystem::remove_all(folder_);
    }
    std::optional<double> firstFrameSeconds() const { return firstFrame_; }
    pid_t pid() const { return program_.pid; }

    // Bytes of take recorded so far.
    std::uintmax_t takeBytes() const {
        std::uintmax_t bytes = 0;
        std::error_code error;
        for (const auto& file :
             std::filesystem::directory_iterator(folder_ / "cache" / "Orvane-Tidemark", error))
            if (file.path().filename().string().starts_with("take-")) bytes += file.file_size(error);
        return bytes;
    }

  private:
    static std::filesystem::path makeFolder() {
        static int count = 0;
        return std::filesystem::temp_directory_path() /
               ("tidemark-bench-window-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    }
    std::filesystem::path folder_;
    Child program_;
    std::optional<double> firstFrame_;
};

// The process's CPU time over `span`, as a share of one core in per cent.
double cpuPercentOver(pid_t pid, std::chrono::seconds span) {
    const double before = processCpu(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const double after = processCpu(pid);
    return 100 * (after - before) / std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WindowFirstFrame(benchmark::State& state) {
    const XServer x;
    if (x.display().empty()) return state.SkipWithError("no X server: install-deps brings Xvfb");
    std::vector<double> seconds;
    for (auto _ : state) {
        const Window window(x, false);
        if (!window.firstFrameSeconds()) return state.SkipWithError("the window reported no first frame");
        seconds.push_back(*window.firstFrameSeconds());
        state.SetIterationTime(seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    state.counters["first_frame_ms"] = 1000 * median;
    printFigure("window: first frame after the start, median of " + std::to_string(seconds.size()) +
                    " (Xvfb, software)",
                median, " s", "< 0.4 s", median < firstFrameGoalSeconds);
}
BENCHMARK(BM_WindowFirstFrame)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WindowIdle(benchmark::State& state) {
    const XServer x;
    if (x.display().empty()) return state.SkipWithError("no X server: install-deps brings Xvfb");
    for (auto _ : state) {
        const Window window(x, false);
        if (!window.firstFrameSeconds()) return state.SkipWithError("the window reported no first frame");
        std::this_thread::sleep_for(2s); // past what the start left to do
        const double percent = cpuPercentOver(window.pid(), idleSpan);
        state.counters["cpu_share_of_one_core_pct"] = percent;
        printFigure("window idle: CPU, share of one core over 10 s", percent, " %", "< 0.1 % (one tick)",
                    percent < idleGoalPercent);
    }
}
BENCHMARK(BM_WindowIdle)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowRecordingOnBusyCores(benchmark::State& state) {
    const XServer x;
    if (x.display().empty()) return state.SkipWithError("no X server: install-deps brings Xvfb");
    const auto tone = std::filesystem::temp_directory_path() /
                      ("tidemark-bench-window-tone-" + std::to_string(getpid()) + ".wav");
    writeSoundFile(tone, Signals::both(Signals::sine(40 * 48000, 48000, 440, 0.25)), 48000,
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (auto _ : state) {
        const Window window(x, true);
        if (!window.firstFrameSeconds()) {
            state.SkipWithError("the window reported no first frame");
            break;
        }
        Child player = spawn({"pw-play", tone.string()});
        // Armed, it records as soon as the sound plays.
        for (int wait = 0; wait < 100 && window.takeBytes() < (1u << 20); ++wait)
            std::this_thread::sleep_for(100ms);
        if (window.takeBytes() < (1u << 20)) {
            stop(player);
            state.SkipWithError(
                "the window did not record: no PipeWire server? Run inside scripts/audio-session");
            break;
        }
        double percent = 0;
        {
            const BusyCores busy;
            std::this_thread::sleep_for(1s);
            percent = cpuPercentOver(window.pid(), recordingSpan);
        }
        stop(player);
        state.counters["cpu_share_of_one_core_pct"] = percent;
        printFigure(
            "window recording: CPU of the whole program, share of one core over 20 s, every core busy",
            percent, " %", "< 1.5 %", percent < recordingGoalPercent);
    }
    std::filesystem::remove(tone);
}
BENCHMARK(BM_WindowRecordingOnBusyCores)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
