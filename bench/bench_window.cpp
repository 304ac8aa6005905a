// The window as a user meets it: `tidemark` on an X server of its own (Xvfb, drawn in software), inside a
// PipeWire session (make bench runs in scripts/audio-session). How soon its first frame is drawn after the
// program starts, against a bare Qt Quick window started the same way; what it costs while it waits, idle;
// and while it records a stream that pw-play plays, with a busy loop on every core, against pw-record
// taking the same sound in the same span.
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

// Times a bare Qt Quick window's: the rest of the start (the session, the services, the screens) may cost
// what Qt's own start costs, and no more.
constexpr double firstFrameGoalRatio = 2;
// Times pw-record's CPU over the same span: the window records as the capture does (at most 1.5 times
// pw-record's) and redraws its meters and clock in software besides; 1.5 % of a core, the goal this held
// before, is about 4 times pw-record's share.
constexpr double recordingGoalRatio = 4;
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
// sound (pw-play is no browser); `autoArm` as the user left it. The bare Qt Quick window, `program`
// instead, starts in the same environment.
class Window {
  public:
    Window(const XServer& x, bool autoArm, const std::string& program = TIDEMARK_BINARY)
        : folder_(makeFolder()) {
        std::filesystem::create_directories(folder_ / "config" / "Orvane");
        std::ofstream(folder_ / "config" / "Orvane" / "Tidemark.conf")
            << "[General]\nsource=system\nautoArm=" << (autoArm ? "true" : "false") << "\n";
        program_ = spawn({program}, {{"DISPLAY", x.display()},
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

// The CPU time of each process over the same `span`, as shares of one core in per cent.
std::vector<double> cpuPercentsOver(const std::vector<pid_t>& pids, std::chrono::seconds span) {
    std::vector<double> before;
    for (const pid_t pid : pids) before.push_back(processCpu(pid));
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const double elapsed = secondsSince(start);
    std::vector<double> percents;
    for (size_t i = 0; i < pids.size(); ++i)
        percents.push_back(100 * (processCpu(pids[i]) - before[i]) / elapsed);
    return percents;
}

void BM_WindowFirstFrame(benchmark::State& state) {
    const XServer x;
    if (x.display().empty()) return state.SkipWithError("no X server: install-deps brings Xvfb");
    // In turns, so that the load of the machine weighs on both alike, and each alone on the display.
    std::vector<double> ours, bare;
    const auto firstFrame = [&x](const std::string& program) {
        return Window(x, false, program).firstFrameSeconds();
    };
    for (auto _ : state) {
        const auto window = firstFrame(TIDEMARK_BINARY);
        const auto reference = firstFrame(BARE_QUICK_WINDOW_BINARY);
        if (!window || !reference) return state.SkipWithError("a window reported no first frame");
        ours.push_back(*window);
        bare.push_back(*reference);
        state.SetIterationTime(ours.back());
    }
    const double oursMedian = median(ours), bareMedian = median(bare);
    state.counters["first_frame_ms"] = 1000 * oursMedian;
    state.counters["bare_first_frame_ms"] = 1000 * bareMedian;
    const std::string rounds = ", median of " + std::to_string(ours.size()) + " (Xvfb, software)";
    const double ratio = oursMedian / bareMedian;
    printFigure("window: first frame after the start, times a bare Qt Quick window's" + rounds, ratio, "x",
                "<= 2x", ratio <= firstFrameGoalRatio);
    printFigure("window: first frame after the start" + rounds, oursMedian, " s", "", std::nullopt);
    printFigure("bare Qt Quick window: first frame after the start" + rounds, bareMedian, " s", "",
                std::nullopt);
}
BENCHMARK(BM_WindowFirstFrame)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// Information only: the goal is no CPU at all while the window waits, and nothing is a multiple of zero. A
// bare Qt Quick window waits beside it over the same span, for what Qt itself costs at rest.
void BM_WindowIdle(benchmark::State& state) {
    const XServer x;
    if (x.display().empty()) return state.SkipWithError("no X server: install-deps brings Xvfb");
    for (auto _ : state) {
        const Window window(x, false);
        const Window reference(x, false, BARE_QUICK_WINDOW_BINARY);
        if (!window.firstFrameSeconds() || !reference.firstFrameSeconds())
            return state.SkipWithError("a window reported no first frame");
        std::this_thread::sleep_for(2s); // past what the start left to do
        const auto percents = cpuPercentsOver({window.pid(), reference.pid()}, idleSpan);
        state.counters["cpu_share_of_one_core_pct"] = percents[0];
        printFigure("window idle: CPU, share of one core over 10 s (one tick is 0.1 %)", percents[0], " %",
                    "", std::nullopt);
        printFigure("bare Qt Quick window idle: CPU, share of one core over the same 10 s", percents[1], " %",
                    "", std::nullopt);
    }
}
BENCHMARK(BM_WindowIdle)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowRecordingOnBusyCores(benchmark::State& state) {
    const XServer x;
    if (x.display().empty()) return state.SkipWithError("no X server: install-deps brings Xvfb");
    const auto tone = std::filesystem::temp_directory_path() /
                      ("tidemark-bench-window-tone-" + std::to_string(getpid()) + ".wav");
    const auto referenceTake = std::filesystem::temp_directory_path() /
                               ("tidemark-bench-window-pw-record-" + std::to_string(getpid()) + ".wav");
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
        Child reference = startPwRecord(referenceTake);
        std::vector<double> percents;
        {
            const BusyCores busy;
            std::this_thread::sleep_for(1s);
            percents = cpuPercentsOver({window.pid(), reference.pid}, recordingSpan);
        }
        stop(reference);
        stop(player);
        state.counters["cpu_share_of_one_core_pct"] = percents[0];
        state.counters["pw_record_cpu_pct"] = percents[1];
        const std::string span = ", over 20 s, every core busy";
        const double ratio = percents[0] / percents[1];
        printFigure("window recording: CPU of the whole program, times pw-record's" + span, ratio, "x",
                    "<= 4x", ratio <= recordingGoalRatio);
        printFigure("window recording: CPU of the whole program, share of one core" + span, percents[0], " %",
                    "", std::nullopt);
        printFigure("pw-record of the same sound: CPU, share of one core" + span, percents[1], " %", "",
                    std::nullopt);
    }
    std::filesystem::remove(tone);
    std::filesystem::remove(referenceTake);
}
BENCHMARK(BM_WindowRecordingOnBusyCores)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
