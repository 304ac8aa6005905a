// Block peaks of an hour-long take against the physical limit: a plain read() of the same file.
#include "audio/audio_io.h"
#include "bench_processes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr double takeSeconds = 3600;

// Writes the hour-long stereo take on the first call and returns the same path afterwards, so both
// benchmarks and the ratio read one file.
const std::filesystem::path& takeFile() {
    static const std::filesystem::path file = [] {
        auto path = std::filesystem::temp_directory_path() / "tidemark-bench-hour.caf";
        SF_INFO info{};
        info.samplerate = sampleRate;
        info.channels = 2;
        info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!out) throw std::runtime_error(sf_strerror(nullptr));
        // The fixed seed gives the same samples on every run.
        std::minstd_rand random(1);
        // One second of stereo: 96,000 floats, written as 48,000 frames.
        std::vector<float> chunk(2 * sampleRate);
        for (int second = 0; second < takeSeconds; ++second) {
            // Each 240-second cycle has 200 seconds of noise within +-0.5 and 40 of silence, which
            // makes 15 cycles in the hour.
            const float level = (second % 240) < 200 ? 0.5f : 0.0f; // songs with pauses
            for (auto& x : chunk) x = level * (static_cast<float>(random() % 20001) / 10000.0f - 1.0f);
            sf_writef_float(out, chunk.data(), sampleRate);
        }
        sf_close(out);
        return path;
    }();
    return file;
}

// The highest resident size the process has had so far, which Linux gives in KiB. It never falls,
// so a difference of two readings shows only growth beyond the earlier peak.
long maxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the file in 4 MiB pieces until read() returns 0 or an error. Adding the first byte of each
// piece makes the result depend on the data, so the total is not an exact file size.
size_t plainRead(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY);
    std::vector<char> buffer(4 << 20);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        total += static_cast<size_t>(n) + buffer[0];
    close(fd);
    return total;
}

void BM_PlainRead(benchmark::State& state) {
    const auto& file = takeFile();
    plainRead(file); // warm the cache
    for (auto _ : state) benchmark::DoNotOptimize(plainRead(file));
    // The counter is multiplied by the iterations and divided by the time they took: an hour read
    // in 0.5 s shows as 7200.
    state.counters["x_realtime"] =
        benchmark::Counter(takeSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BlockPeaks(benchmark::State& state) {
    const auto& file = takeFile();
    // Besides warming the cache, this puts the plain read's buffer into the memory peak before the
    // baseline is taken, so it does not count as growth of the block peaks.
    plainRead(file);
    const long before = maxResidentKiB();
    for (auto _ : state) benchmark::DoNotOptimize(AudioIO::blockPeaks(file, 480));
    state.counters["x_realtime"] =
        benchmark::Counter(takeSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_growth_MiB"] = static_cast<double>(maxResidentKiB() - before) / 1024.0;
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_BlockPeaks)->Unit(benchmark::kMillisecond)->MinTime(3);

// The ratio the target is stated in: best of five of each, side by side in one run.
void printRatio() {
    // The fastest of five runs is the one least disturbed by other work on the machine. It also
    // drops a first run that had to write the take, as happens when a filter skipped the
    // benchmarks.
    auto best = [](auto&& work) {
        double fastest = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            work();
            fastest = std::min(fastest, secondsSince(start));
        }
        return fastest;
    };
    const double read = best([] { benchmark::DoNotOptimize(plainRead(takeFile())); });
    const double peaks = best([] { benchmark::DoNotOptimize(AudioIO::blockPeaks(takeFile(), 480)); });
    // Real-time factors divide the hour by the time taken, while the ratio divides the two times:
    // 0.6 s against 0.3 s prints 2.00x.
    std::printf(
        "block peaks: %.0fx real time; plain read: %.0fx real time; block peaks take %.2fx the time of the "
        "plain read\n",
        takeSeconds / peaks, takeSeconds / read, peaks / read);
    // Information: the plain read is the limit no reader passes, and how close to it is enough is not
    // settled.
    printFigure("block peaks of an hour-long take, times a plain read of it", peaks / read, "x", "",
                std::nullopt);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatio();
    // Removed only after the ratio, since takeFile() keeps its path and would not write the file
    // again.
    std::filesystem::remove(takeFile());
    benchmark::Shutdown();
    return 0;
}
