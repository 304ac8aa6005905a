// "tidemark --measure" of a five-minute stereo 48 kHz float WAV on disk, the whole command, side by
// side in one run with what a user would otherwise type: FFmpeg's ebur128 meter with true peak.
#include "bench_processes.h"
#include "support/dsp_signals.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

constexpr double seconds = 300;
constexpr int sampleRate = 48000;
constexpr int rounds = 5;

struct Compared {
    double ours = 0, ffmpeg = 0;               // median wall seconds
    double oursPeakRSS = 0, ffmpegPeakRSS = 0; // MB, the highest of the rounds
};

// Both commands on `file`, alternating, so that both see the same machine; the first round warms the page
// cache.
std::optional<Compared> compare(const std::filesystem::path& errors, const std::filesystem::path& file,
                                int rounds) {
    std::vector<double> ours, ffmpeg;
    Compared compared;
    for (int round = 0; round <= rounds; ++round) {
        const CommandRun a = runCommand({TIDEMARK_BINARY, "--measure", file.string()}, errors);
        const CommandRun b = runCommand(
            {"ffmpeg", "-nostdin", "-i", file.string(), "-af", "ebur128=peak=true", "-f", "null", "-"},
            errors);
        if (!a.ok || !b.ok) {
            std::printf("bench_measure: %s failed\n", a.ok ? "ffmpeg" : "tidemark --measure");
            return std::nullopt;
        }
        if (round == 0) continue;
        ours.push_back(a.wallSeconds);
        ffmpeg.push_back(b.wallSeconds);
        compared.oursPeakRSS = std::max(compared.oursPeakRSS, a.maxResidentMB);
        compared.ffmpegPeakRSS = std::max(compared.ffmpegPeakRSS, b.maxResidentMB);
    }
    compared.ours = median(ours);
    compared.ffmpeg = median(ffmpeg);
    return compared;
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
    const auto errors = dir / "errors.txt";

    const auto whole = compare(errors, file, rounds);
    // A short file is mostly the start of each program.
    const auto brief = compare(errors, oneSecond, 4 * rounds);
    if (!whole || !brief) return 1;
    // What the program holds before it reads anything: its shared libraries (a file that is not there).
    const CommandRun startUp =
        runCommand({TIDEMARK_BINARY, "--measure", (dir / "missing.wav").string()}, errors);
    std::printf("tidemark --measure of a missing file (start-up alone): %.3f s, %.1f MB\n",
                startUp.wallSeconds, startUp.maxResidentMB);
    std::printf("measure of a %.0f s stereo %d Hz float WAV, median of %d: tidemark %.3f s (%.0f MB), ffmpeg "
                "ebur128=peak=true %.3f s (%.0f MB)\n",
                seconds, sampleRate, rounds, whole->ours, whole->oursPeakRSS, whole->ffmpeg,
                whole->ffmpegPeakRSS);
    std::printf(
        "measure of a 1 s stereo %d Hz float WAV, median of %d: tidemark %.4f s (%.0f MB), ffmpeg %.4f s "
        "(%.0f MB)\n",
        sampleRate, 4 * rounds, brief->ours, brief->oursPeakRSS, brief->ffmpeg, brief->ffmpegPeakRSS);
    const double speed = whole->ffmpeg / whole->ours;
    printFigure("--measure 5-min WAV, times faster than ffmpeg ebur128=peak=true", speed, "x", ">= 10x",
                speed >= 10);
    // Information: a multiple of real time moves with the machine, the ratio above does not.
    printFigure("--measure 5-min WAV, multiples of real time", seconds / whole->ours, "x", "", std::nullopt);
    // Memory does not move with the machine's speed but with the libraries Debian builds; FFmpeg's meter
    // loads the same kind of decoders and is what a user would otherwise run. Half of its peak is about the
    // 32 MB the command was first held to.
    const double memory = whole->oursPeakRSS / whole->ffmpegPeakRSS;
    printFigure("--measure 5-min WAV, peak memory (max RSS) vs ffmpeg ebur128=peak=true", memory, "x",
                "<= 0.5x", memory <= 0.5);
    printFigure("--measure 5-min WAV, peak memory (max RSS)", whole->oursPeakRSS, " MB", "", std::nullopt);
    // Constant memory: a long file holds no more than a short one.
    const double growth = whole->oursPeakRSS / brief->oursPeakRSS;
    printFigure("--measure peak memory, 5-min WAV vs 1-s WAV", growth, "x", "<= 1.1x", growth <= 1.1);
    // With Qt loaded by every mode it took 57 ms to FFmpeg's 184 (3.2x); half that time is 6.4x.
    const double briefSpeed = brief->ffmpeg / brief->ours;
    printFigure("--measure 1-s WAV, times faster than ffmpeg ebur128=peak=true", briefSpeed, "x",
                ">= 6.4x (half the time of 3.2x)", briefSpeed >= 6.4);
    return 0;
}
