// Writing a ten-minute stereo song as M4A, against FFmpeg's own command line encoding the same samples
// with the same encoder ("aac") and bit rate (256 kbit/s).
#include "audio/audio_io.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

// Encodes one synthetic stereo song to M4A by two routes, in this process through AudioIO::write
// and in an ffmpeg child process, and compares their speed. Both routes draw on samples built once
// and kept in a function-local static; ffmpeg gets them through a raw file in a scratch folder.
// That folder has to exist before either writer runs, so main creates it first and removes it
// last. The registered benchmarks run before the printed ratio, which makes its own runs through
// the same two writers.
extern char** environ;

namespace {

constexpr int sampleRate = 48000;
constexpr double songSeconds = 600;

const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tidemark-bench-m4a";

const ChannelBuffer& song() {
    static const ChannelBuffer audio = [] {
        const auto frames = static_cast<size_t>(songSeconds * sampleRate);
        ChannelBuffer c(2, std::vector<float>(frames));
        std::minstd_rand random(1);
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // The remainder runs from 0 to 20000, so the noise spans -0.1 to 0.1; on top of a 0.4
            // tone, samples stay within about 0.5 of zero and do not clip.
            const float noise = static_cast<float>(random() % 20001) / 100000.0f - 0.1f;
            c[0][i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t)) + noise;
            c[1][i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 331 * t)) - noise;
        }
        return c;
    }();
    return audio;
}

// The same samples as raw interleaved 32-bit floats: the command line's input, which it only has to
// read, not decode.
const std::filesystem::path& rawSong() {
    static const std::filesystem::path file = [] {
        const auto path = folder / "song.f32";
        const ChannelBuffer& c = song();
        std::vector<float> interleaved(2 * c[0].size());
        for (size_t i = 0; i < c[0].size(); ++i) {
            interleaved[2 * i] = c[0][i];
            interleaved[2 * i + 1] = c[1][i];
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(interleaved.data()),
                   static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
        return path;
    }();
    return file;
}

// Each writer returns the processor seconds it used: on a shared machine these compare fairly where
// wall-clock times depend on whoever else is running.
double threadSeconds() {
    timespec now{};
    // This clock counts the calling thread alone, so both readings of a difference must come from
    // the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double writeWithTidemark() {
    const double start = threadSeconds();
    AudioIO::write(folder / "tidemark.m4a", song(), sampleRate, ExportFormat::m4a);
    return threadSeconds() - start;
}

double writeWithFfmpeg() {
    const std::string input = rawSong().string();
    const std::string output = (folder / "ffmpeg.m4a").string();
    // The raw file has no header, so the options before -i give its sample format, rate and
    // channel count.
    std::vector<std::string> arguments = {
        "ffmpeg", "-nostdin", "-v", "error", "-y",   "-f",  "f32le", "-ar",  std::to_string(sampleRate),
        "-ac",    "2",        "-i", input,   "-c:a", "aac", "-b:a",  "256k", output};
    // These pointers reach into the strings of arguments, which must stay unchanged until the
    // spawn; the null pointer ends the list.
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start ffmpeg");
    int status = 0;
    rusage usage{};
    // Reaps the child and fills in the usage of that child alone, so earlier runs do not add to
    // the figure.
    wait4(pid, &status, 0, &usage);
    // Throwing keeps a run that failed early from counting as a fast one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_TidemarkM4a(benchmark::State& state) {
    // Builds the samples ahead of the timed loop, which would otherwise include generating them.
    song();
    for (auto _ : state) writeWithTidemark();
    // Song seconds per elapsed second: 600 s encoded in 20 s reads 30.
    state.counters["x_realtime"] =
        benchmark::Counter(songSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FfmpegCommandLine(benchmark::State& state) {
    rawSong();
    for (auto _ : state) writeWithFfmpeg();
    state.counters["x_realtime"] =
        benchmark::Counter(songSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TidemarkM4a)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Real time matters here, since this process mostly waits while the child does the encoding.
BENCHMARK(BM_FfmpegCommandLine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The ratio the target is stated in: the two alternate three times, and the best of each counts, in
// wall-clock time and in processor time.
void printRatio() {
    using Clock = std::chrono::steady_clock;
    double oursWall = 1e9, theirsWall = 1e9, oursCpu = 1e9, theirsCpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        oursCpu = std::min(oursCpu, writeWithTidemark());
        oursWall = std::min(oursWall, std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        theirsCpu = std::min(theirsCpu, writeWithFfmpeg());
        theirsWall = std::min(theirsWall, std::chrono::duration<double>(Clock::now() - start).count());
    }
    // Ratios are ffmpeg's time over ours: 30 s against 20 s prints 1.50, and above 1 means ours
    // was faster.
    std::printf(
        "M4A export: %.0fx real time (%.1f s cpu); ffmpeg command line: %.0fx real time (%.1f s cpu); "
        "speed ratio %.2f wall, %.2f cpu (>= 1.0 wanted)\n",
        songSeconds / oursWall, oursCpu, songSeconds / theirsWall, theirsCpu, theirsWall / oursWall,
        theirsCpu / oursCpu);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::filesystem::create_directories(folder);
    benchmark::RunSpecifiedBenchmarks();
    printRatio();
    // Comes after the ratio runs, because rawSong writes its file only once and would go on
    // returning the path of a deleted one.
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
