// Loudness, true peak and mastering, in multiples of real time, and side by side with libebur128 on the
// same buffer.
#include "bench_processes.h"
#include "dsp/loudness.h"
#include "dsp/master.h"
#include "dsp/work_pool.h"
#include "support/dsp_signals.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ebur128.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sndfile.h>
#include <string>

namespace {

constexpr double sampleRate = 48000;

// The goal figures, gathered while the benchmarks run and printed after them.
std::map<std::string, double> masteringSeconds; // by tone and level
double speedupOverLibebur128 = 0;

ChannelBuffer song(double seconds) {
    return Signals::song(Signals::SongKind::pop, sampleRate, seconds);
}

const ChannelBuffer& minute() {
    static const ChannelBuffer audio = song(60);
    return audio;
}

void setRealTime(benchmark::State& state, double seconds) {
    state.counters["xRealTime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Loudness(benchmark::State& state) {
    const ChannelBuffer& audio = minute();
    for (auto _ : state) benchmark::DoNotOptimize(DSP::loudness(audio, sampleRate));
    setRealTime(state, 60);
}
BENCHMARK(Loudness)->Unit(benchmark::kMillisecond);

void TruePeakDB(benchmark::State& state) {
    const ChannelBuffer& audio = minute();
    for (auto _ : state) benchmark::DoNotOptimize(DSP::truePeakDB(audio));
    setRealTime(state, 60);
}
BENCHMARK(TruePeakDB)->Unit(benchmark::kMillisecond);

// Noise at a steady level: no stretch of it is quiet enough to be passed over, so every output of every
// phase is computed.
void TruePeakDBDense(benchmark::State& state) {
    static const ChannelBuffer noise = [] {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> uniform(-0.8f, 0.8f);
        ChannelBuffer out(2, std::vector<float>(static_cast<size_t>(60 * sampleRate)));
        for (auto& channel : out)
            for (auto& x : channel) x = uniform(random);
        return out;
    }();
    for (auto _ : state) benchmark::DoNotOptimize(DSP::truePeakDB(noise));
    setRealTime(state, 60);
}
BENCHMARK(TruePeakDBDense)->Unit(benchmark::kMillisecond);

void MasterFourMinuteSong(benchmark::State& state) {
    static const ChannelBuffer fourMinutes = song(240);
    const DSP::MasterSettings settings{true, static_cast<DSP::Tone>(state.range(0)), state.range(1) != 0};
    double fastest = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto mastered = DSP::master(fourMinutes, sampleRate, settings);
        benchmark::DoNotOptimize(mastered.audio[0].data());
        fastest = std::min(fastest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const std::string label =
        std::string(DSP::valueName(settings.tone)) + (settings.loud ? " loud" : " standard");
    state.SetLabel(label);
    masteringSeconds[label] = fastest;
}
BENCHMARK(MasterFourMinuteSong)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Integrated loudness plus true peak of the same buffer, by us and by libebur128, timed in turn.
void VersusLibebur128(benchmark::State& state) {
    const ChannelBuffer& audio = minute();
    const size_t frames = audio[0].size();
    std::vector<float> interleaved(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = audio[0][i];
        interleaved[2 * i + 1] = audio[1][i];
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // As the measure mode and the mastering passes do: the true peak on the second core.
        double lufs = 0, peak = 0;
        DSP::WorkPool::shared().inParallel([&] { lufs = DSP::loudness(audio, sampleRate); },
                                           [&] { peak = DSP::truePeakDB(audio); });
        benchmark::DoNotOptimize(lufs + peak);
        auto middle = std::chrono::steady_clock::now();
        ebur128_state* meter =
            ebur128_init(2, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        ebur128_add_frames_float(meter, interleaved.data(), frames);
        double integrated = 0, peakL = 0, peakR = 0;
        ebur128_loudness_global(meter, &integrated);
        ebur128_true_peak(meter, 0, &peakL);
        ebur128_true_peak(meter, 1, &peakR);
        ebur128_destroy(&meter);
        benchmark::DoNotOptimize(integrated + peakL + peakR);
        auto end = std::chrono::steady_clock::now();
        ours += seconds(middle - start);
        theirs += seconds(end - middle);
        state.SetIterationTime(seconds(end - start));
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["oursXRealTime"] = 60 * n / ours;
    state.counters["libebur128XRealTime"] = 60 * n / theirs;
    state.counters["speedup"] = theirs / ours;
    speedupOverLibebur128 = theirs / ours;
}
BENCHMARK(VersusLibebur128)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The value of `"key" : "value"` in loudnorm's report.
std::string reported(const std::string& report, const std::string& key) {
    const auto at = report.find("\"" + key + "\"");
    if (at == std::string::npos) return "";
    const auto open = report.find('"', report.find(':', at));
    const auto close = open == std::string::npos ? open : report.find('"', open + 1);
    return close == std::string::npos ? "" : report.substr(open + 1, close - open - 1);
}

// What a user without Tidemark would run to bring a song to -14 LUFS under -1 dBTP: FFmpeg's loudnorm in
// two passes, the first measuring, the second applying what the first measured. Its wall seconds.
std::optional<double> loudnormTwoPass(const std::filesystem::path& wav, const std::filesystem::path& dir) {
    const auto errors = dir / "loudnorm.txt";
    const std::string target = "loudnorm=I=-14:TP=-1:LRA=11";
    const auto first = runCommand({"ffmpeg", "-nostdin", "-hide_banner", "-i", wav.string(), "-af",
                                   target + ":print_format=json", "-f", "null", "-"},
                                  errors);
    if (!first.ok) return std::nullopt;
    std::ifstream in(errors);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string measured = ":measured_I=" + reported(report, "input_i") +
                                 ":measured_TP=" + reported(report, "input_tp") +
                                 ":measured_LRA=" + reported(report, "input_lra") +
                                 ":measured_thresh=" + reported(report, "input_thresh") +
                                 ":offset=" + reported(report, "target_offset") + ":linear=true";
    const auto second = runCommand({"ffmpeg", "-nostdin", "-hide_banner", "-y", "-i", wav.string(), "-af",
                                    target + measured, (dir / "loudnorm.wav").string()},
                                   errors);
    if (!second.ok) return std::nullopt;
    return first.wallSeconds + second.wallSeconds;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A time moves twofold between machines of one kind; its ratio to a reference timed in the same run
    // does not. The goals hold for the slowest tone and level.
    double slowest = 0;
    for (const auto& [label, seconds] : masteringSeconds) {
        printFigure("mastering a 4-min song, " + label + " (better of 2 runs)", seconds, " s", "",
                    std::nullopt);
        slowest = std::max(slowest, seconds);
    }
    TempDir dir;
    const auto wav = dir / "four-minutes.wav";
    writeSoundFile(wav, song(240), static_cast<int>(sampleRate), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The floor of any mastering that must measure the song first: the measure command on the same song,
    // the better of three runs as the mastering is the better of its runs.
    std::optional<double> measuring;
    for (int run = 0; run < 3; ++run)
        if (const auto once = runCommand({TIDEMARK_BINARY, "--measure", wav.string()}, dir / "measure.txt");
            once.ok)
            measuring = std::min(once.wallSeconds, measuring.value_or(once.wallSeconds));
    if (measuring && slowest > 0)
        printFigure("mastering a 4-min song (slowest tone and level), times --measure of it",
                    slowest / *measuring, "x", "<= 2x", slowest <= 2 * *measuring);
    if (const auto loudnorm = loudnormTwoPass(wav, dir.path()); loudnorm && slowest > 0)
        printFigure("mastering a 4-min song (slowest tone and level), times faster than ffmpeg's two-pass "
                    "loudnorm",
                    *loudnorm / slowest, "x", ">= 40x", *loudnorm >= 40 * slowest);
    else
        std::printf("FIGURE\tmastering a 4-min song, times faster than ffmpeg's two-pass loudnorm\tffmpeg "
                    "failed\t>= 40x\tfails\n");
    // Information, without a goal: the speed that keeps every result identical to the bit tops out about
    // here, and identical results come first.
    if (speedupOverLibebur128 > 0)
        printFigure("loudness with true peak, times faster than libebur128 on the same buffer",
                    speedupOverLibebur128, "x", "", std::nullopt);
    return 0;
}
