// "tidemark --measure" of a five-minute stereo 48 kHz float WAV on disk, the whole command, side by
// side in one run with what a user would otherwise type: FFmpeg's ebur128 meter with true peak.
#include "support/dsp_signals.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr double seconds = 300;
constexpr int sampleRate = 48000;
constexpr int rounds = 5;

struct Run {
    double wall = 0;   // seconds
    double maxRSS = 0; // MB
    bool ok = false;
};

// Runs a command (no shell) with its output thrown away; its wall time and peak resident memory. GNU
// time starts it: a child of this process would inherit the benchmark's own memory high-water mark
// through exec.
Run timed(const std::filesystem::path& rssFile, const std::vector<std::string>& command) {
    std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", rssFile.string()};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (spawned != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The figure is the last line; a failed command has a line about its status before it.
    std::ifstream report(rssFile);
    std::string line, last;
    while (std::getline(report, line))
        if (!line.empty()) last = line;
    run.maxRSS = std::atof(last.c_str()) / 1024;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.maxRSS > 0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void figure(const char* what, double measured, const char* unit, const char* goal, bool holds) {
    std::printf("FIGURE\t%s\t%.1f%s\t%s\t%s\n", what, measured, unit, goal, holds ? "holds" : "fails");
}

struct Compared {
    double ours = 0, ffmpeg = 0; // median wall seconds
    double peakRSS = 0;          // MB, ours
};

// Both commands on `file`, alternating, so that both see the same machine; the first round warms the page
// cache.
std::optional<Compared> compare(const std::filesystem::path& rssFile, const std::filesystem::path& file,
                                int rounds) {
    std::vector<double> ours, ffmpeg, rss;
    for (int round = 0; round <= rounds; ++round) {
        const Run a = timed(rssFile, {TIDEMARK_BINARY, "--measure", file.string()});
        const Run b = timed(rssFile, {"ffmpeg", "-nostdin", "-i", file.string(), "-af", "ebur128=peak=true",
                                      "-f", "null", "-"});
        if (!a.ok || !b.ok) {
            std::printf("bench_measure: %s failed\n", a.ok ? "ffmpeg" : "tidemark --measure");
            return std::nullopt;
        }
        if (round == 0) continue;
        ours.push_back(a.wall);
        ffmpeg.push_back(b.wall);
        rss.push_back(a.maxRSS);
    }
    return Compared{median(ours), median(ffmpeg), *std::max_element(rss.begin(), rss.end())};
}

} // namespace

int main() {
    TempDir dir;
    const auto file = dir / "five-minutes.wav";
    writeSoundFile(file, Signals::song(Signals::SongKind::pop, sampleRate, seconds), sampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto oneSecond = dir / "one-second.wav";
    writeSoundFile(oneSecond, Signals::song(Signals::SongKind::pop, sampleRate, 1), sampleRate,
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto rssFile = dir / "max-rss";

    const auto whole = compare(rssFile, file, rounds);
    // A short file is mostly the start of each program.
    const auto brief = compare(rssFile, oneSecond, 4 * rounds);
    if (!whole || !brief) return 1;
    // What the program holds before it reads anything: its shared libraries (a file that is not there).
    const Run startUp = timed(rssFile, {TIDEMARK_BINARY, "--measure", (dir / "missing.wav").string()});
    std::printf("tidemark --measure of a missing file (start-up alone): %.3f s, %.1f MB\n", startUp.wall,
                startUp.maxRSS);
    std::printf("measure of a %.0f s stereo %d Hz float WAV, median of %d: tidemark %.3f s (%.0f MB), ffmpeg "
                "ebur128=peak=true %.3f s\n",
                seconds, sampleRate, rounds, whole->ours, whole->peakRSS, whole->ffmpeg);
    std::printf("measure of a 1 s stereo %d Hz float WAV, median of %d: tidemark %.4f s, ffmpeg %.4f s\n",
                sampleRate, 4 * rounds, brief->ours, brief->ffmpeg);
    figure("--measure 5-min WAV, times faster than ffmpeg ebur128=peak=true", whole->ffmpeg / whole->ours,
           "x", ">= 10x", whole->ffmpeg / whole->ours >= 10);
    // Information: a multiple of real time moves with the machine, the ratio above does not.
    std::printf("FIGURE\t--measure 5-min WAV, multiples of real time\t%.1fx\t\tinfo\n",
                seconds / whole->ours);
    figure("--measure 5-min WAV, peak memory (max RSS)", whole->peakRSS, " MB", "< 32 MB",
           whole->peakRSS < 32);
    // With Qt loaded by every mode it took 57 ms to FFmpeg's 184 (3.2x); half that time is 6.4x.
    figure("--measure 1-s WAV, times faster than ffmpeg ebur128=peak=true", brief->ffmpeg / brief->ours, "x",
           ">= 6.4x (half the time of 3.2x)", brief->ffmpeg / brief->ours >= 6.4);
    return 0;
}
