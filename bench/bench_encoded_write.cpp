// Writing a song in each lossy format, against FFmpeg's own command line encoding the same samples with
// the same encoder and settings: a ten-minute song as M4A (AAC at 256 kbit/s), a four-minute song as Opus
// (160 kbit/s VBR) and as MP3 (LAME VBR quality 2).
#include "audio/audio_io.h"
#include "bench_processes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <time.h>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr double songSeconds = 600; // the longest case's

const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tidemark-bench-encoded";

struct EncodedCase {
    ExportFormat format;
    double seconds;                       // of the song, taken from its start
    std::vector<std::string> ffmpegCodec; // the command line's options for the same encoding
};

const EncodedCase cases[] = {
    {ExportFormat::m4a, 600, {"-c:a", "aac", "-b:a", "256k"}},
    {ExportFormat::opus, 240, {"-c:a", "libopus", "-b:a", "160k", "-vbr", "on", "-application", "audio"}},
    {ExportFormat::mp3, 240, {"-c:a", "libmp3lame", "-q:a", "2"}},
};

std::string extension(const EncodedCase& c) {
    return std::string(exportFormatRow(c.format).extension);
}

const ChannelBuffer& song() {
    static const ChannelBuffer audio = [] {
        const auto frames = static_cast<size_t>(songSeconds * sampleRate);
        ChannelBuffer c(2, std::vector<float>(frames));
        std::minstd_rand random(1);
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const float noise = static_cast<float>(random() % 20001) / 100000.0f - 0.1f;
            c[0][i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t)) + noise;
            c[1][i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 331 * t)) - noise;
        }
        return c;
    }();
    return audio;
}

// The first `seconds` of the song.
const ChannelBuffer& songOf(double seconds) {
    static std::map<double, ChannelBuffer> cut;
    auto& part = cut[seconds];
    if (part.empty())
        for (const auto& channel : song())
            part.emplace_back(channel.begin(),
                              channel.begin() + static_cast<ptrdiff_t>(seconds * sampleRate));
    return part;
}

// The same samples as raw interleaved 32-bit floats: the command line's input, which it only has to
// read, not decode.
std::filesystem::path rawSong(double seconds) {
    const auto path = folder / ("song-" + std::to_string(static_cast<int>(seconds)) + ".f32");
    if (!std::filesystem::exists(path)) {
        const ChannelBuffer& c = songOf(seconds);
        std::vector<float> interleaved(2 * c[0].size());
        for (size_t i = 0; i < c[0].size(); ++i) {
            interleaved[2 * i] = c[0][i];
            interleaved[2 * i + 1] = c[1][i];
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(interleaved.data()),
                   static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
    }
    return path;
}

// Each writer returns the processor seconds it used: on a shared machine these compare fairly where
// wall-clock times depend on whoever else is running.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double writeWithTidemark(const EncodedCase& c) {
    const ChannelBuffer& samples = songOf(c.seconds);
    const double start = threadSeconds();
    AudioIO::write(folder / ("tidemark." + extension(c)), samples, sampleRate, c.format);
    return threadSeconds() - start;
}

double writeWithFfmpeg(const EncodedCase& c) {
    const std::string input = rawSong(c.seconds).string();
    const std::string output = (folder / ("ffmpeg." + extension(c))).string();
    std::vector<std::string> arguments = {
        "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "f32le", "-ar", std::to_string(sampleRate),
        "-ac",    "2",        "-i", input};
    arguments.insert(arguments.end(), c.ffmpegCodec.begin(), c.ffmpegCodec.end());
    arguments.push_back(output);
    const CommandRun run = runCommand(arguments);
    if (!run.ok) throw std::runtime_error("ffmpeg failed");
    return run.cpuSeconds;
}

void BM_Tidemark(benchmark::State& state, const EncodedCase& c) {
    songOf(c.seconds);
    for (auto _ : state) writeWithTidemark(c);
    state.counters["x_realtime"] =
        benchmark::Counter(c.seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FfmpegCommandLine(benchmark::State& state, const EncodedCase& c) {
    rawSong(c.seconds);
    for (auto _ : state) writeWithFfmpeg(c);
    state.counters["x_realtime"] =
        benchmark::Counter(c.seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The ratio the target is stated in: the two alternate three times, and the best of each counts, in
// wall-clock time and in processor time.
void printRatio(const EncodedCase& c) {
    double oursWall = 1e9, theirsWall = 1e9, oursCpu = 1e9, theirsCpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        oursCpu = std::min(oursCpu, writeWithTidemark(c));
        oursWall = std::min(oursWall, secondsSince(start));
        start = Clock::now();
        theirsCpu = std::min(theirsCpu, writeWithFfmpeg(c));
        theirsWall = std::min(theirsWall, secondsSince(start));
    }
    const std::string label(exportFormatRow(c.format).label);
    std::printf("%s export: %.0fx real time (%.1f s cpu); ffmpeg command line: %.0fx real time (%.1f s cpu); "
                "speed ratio %.2f wall, %.2f cpu (>= 1.0 wanted)\n",
                label.c_str(), c.seconds / oursWall, oursCpu, c.seconds / theirsWall, theirsCpu,
                theirsWall / oursWall, theirsCpu / oursCpu);
    // Processor time: on a shared machine it compares fairly where wall-clock time does not.
    const double ratio = theirsCpu / oursCpu;
    printFigure(label + " export of a " + std::to_string(static_cast<int>(c.seconds / 60)) +
                    "-min song, ffmpeg's time over ours (processor)",
                ratio, "x", ">= 1x", ratio >= 1.0);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::filesystem::create_directories(folder);
    for (const EncodedCase& c : cases) {
        const std::string label(exportFormatRow(c.format).label);
        benchmark::RegisterBenchmark(("BM_Tidemark" + label).c_str(), BM_Tidemark, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_FfmpegCommandLine" + label).c_str(), BM_FfmpegCommandLine, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    for (const EncodedCase& c : cases) printRatio(c);
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
