// What recording costs: `tidemark --taptest 60` recording a stream that pw-play plays, inside a PipeWire
// session (make bench runs in scripts/audio-session), once on idle cores and once with a busy loop on every
// core. Reports the recorder's CPU time as a share of one core, where in the recorder it goes, and how many
// of the played frames the take holds, sample for sample; beside it, in the same run, pw-record taking the
// same sound from the sink's monitor, the tool a user would otherwise pick.
#include "bench_processes.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <signal.h>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr int recordSeconds = 60;
constexpr int toneSeconds = 55; // ends before the recording does
constexpr int padFrames = sampleRate / 2;
// Times pw-record's CPU time in the same run: the recorder does more than copy the stream to a file (it
// watches the level, keeps pre-roll and asks what is playing), but not much more.
constexpr double cpuGoalRatio = 1.5;

// A 440 Hz tone on the left; on the right a slow ramp with a value of its own for every frame, so that
// each frame of a recording says which played frame it is.
std::vector<float> toneFrames() {
    std::vector<float> tone(2 * static_cast<size_t>(toneSeconds) * sampleRate);
    const size_t frames = tone.size() / 2;
    for (size_t j = 0; j < frames; ++j) {
        tone[2 * j] = 0.25f * static_cast<float>(
                                  std::cos(2 * std::numbers::pi * 440 * static_cast<double>(j) / sampleRate));
        tone[2 * j + 1] =
            static_cast<float>(0.125 + 0.125 * static_cast<double>(j) / static_cast<double>(frames));
    }
    return tone;
}

bool writeWav(const std::filesystem::path& path, const std::vector<float>& tone) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const std::vector<float> pad(2 * padFrames, 0.0f);
    sf_writef_float(file, pad.data(), padFrames);
    sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size() / 2));
    sf_writef_float(file, pad.data(), padFrames);
    sf_close(file);
    return true;
}

std::vector<float> readStereo(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> samples;
    if (info.channels == 2) {
        samples.resize(static_cast<size_t>(2 * info.frames));
        sf_readf_float(file, samples.data(), info.frames);
    }
    sf_close(file);
    return samples;
}

// Which played frames the recording holds, sample for sample.
std::vector<bool> framesHeld(const std::vector<float>& recording, const std::vector<float>& tone) {
    const size_t played = tone.size() / 2;
    std::vector<bool> held(played, false);
    for (size_t i = 0; 2 * i + 1 < recording.size(); ++i) {
        const double position = (recording[2 * i + 1] - 0.125) / 0.125 * static_cast<double>(played);
        if (!(position > -0.5 && position < static_cast<double>(played) - 0.5)) continue;
        const auto j = static_cast<size_t>(std::lround(position));
        if (recording[2 * i] == tone[2 * j] && recording[2 * i + 1] == tone[2 * j + 1]) held[j] = true;
    }
    return held;
}

int64_t countMissing(const std::vector<bool>& held) {
    return static_cast<int64_t>(std::count(held.begin(), held.end(), false));
}

// Frames the reference holds and the take does not: what the recorder lost of what the graph carried.
int64_t missingFromTakeOnly(const std::vector<bool>& take, const std::vector<bool>& reference) {
    int64_t missing = 0;
    for (size_t j = 0; j < take.size(); ++j) missing += reference[j] && !take[j];
    return missing;
}

void recordWhilePlaying(benchmark::State& state, bool busyCores) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tidemark-bench-capture-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto tonePath = dir / "tone.wav", takePath = dir / "take.caf",
               referencePath = dir / "reference.wav";
    const std::vector<float> tone = toneFrames();
    if (!writeWav(tonePath, tone)) state.SkipWithError("cannot write the tone");
    const std::string condition = busyCores ? ", every core busy" : "";

    for (auto _ : state) {
        std::optional<BusyCores> busy;
        if (busyCores) busy.emplace();
        Child recorder = spawn({TIDEMARK_BINARY, "--taptest", std::to_string(recordSeconds),
                                takePath.string(), "system", "--wait"});
        const auto started = recorder.out ? readLine(recorder.out) : std::nullopt;
        if (!started || started->rfind("TAPTEST started", 0) != 0) {
            state.SkipWithError(
                "the recorder did not start: no PipeWire server? Run inside scripts/audio-session");
            break;
        }
        Child reference = startPwRecord(referencePath);
        Child player = spawn({"pw-play", tonePath.string()});
        // Where the time goes, read just before the take ends, while every thread still exists.
        std::map<std::string, double> perThread;
        for (int line = 1; readLine(recorder.out); ++line)
            if (line == recordSeconds - 1) perThread = threadCpu(recorder.pid);
        const double cpuPercent = reapCpuPercent(recorder);
        reapCpuPercent(player);
        kill(reference.pid, SIGINT);
        const double referenceCpuPercent = reapCpuPercent(reference);
        busy.reset();

        const std::vector<bool> take = framesHeld(readStereo(takePath), tone);
        const std::vector<bool> referenceHeld = framesHeld(readStereo(referencePath), tone);
        const int64_t missing = countMissing(take), referenceMissing = countMissing(referenceHeld);
        const int64_t lost = missingFromTakeOnly(take, referenceHeld);
        state.counters["cpu_share_of_one_core_pct"] = cpuPercent;
        state.counters["frames_lost"] = static_cast<double>(lost);
        state.counters["pw_record_cpu_pct"] = referenceCpuPercent;
        for (const auto& [name, seconds] : perThread)
            std::printf("recorder thread %-16s %.3f s of CPU in %d s\n", name.c_str(), seconds,
                        recordSeconds - 1);
        std::printf(
            "pw-record of the sink's monitor, same run%s: %.2f %% of one core; tidemark takes %.2fx its "
            "CPU time\n",
            condition.c_str(), referenceCpuPercent, cpuPercent / referenceCpuPercent);
        // A frame that neither holds never went through the graph: the player missed its cycle.
        std::printf("of %zu frames played, the take misses %lld, pw-record %lld\n", tone.size() / 2,
                    static_cast<long long>(missing), static_cast<long long>(referenceMissing));
        // Judged with the cores busy: on idle cores the virtual machine charges the real-time thread that
        // wakes one with the host's delay, which is not our work.
        const double cpuRatio = cpuPercent / referenceCpuPercent;
        printFigure("capture CPU, 60 s take of a playing stream, times pw-record's in the same run" +
                        condition,
                    cpuRatio, "x", busyCores ? "<= 1.5x" : "",
                    busyCores ? std::optional(cpuRatio <= cpuGoalRatio) : std::nullopt);
        printFigure("capture CPU, share of one core, 60 s take of a playing stream" + condition, cpuPercent,
                    " %", "", std::nullopt);
        printFigure("capture frames lost that pw-record kept, same run" + condition,
                    static_cast<double>(lost), "", "0", lost == 0);
    }
    std::filesystem::remove_all(dir);
}

void BM_TapTestRecording(benchmark::State& state) {
    recordWhilePlaying(state, false);
}
BENCHMARK(BM_TapTestRecording)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TapTestRecordingOnBusyCores(benchmark::State& state) {
    recordWhilePlaying(state, true);
}
BENCHMARK(BM_TapTestRecordingOnBusyCores)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
