// What recording costs: `tidemark --taptest 60` recording a stream that pw-play plays, inside a PipeWire
// session (make bench runs in scripts/audio-session). Reports the recorder's CPU time as a share of one
// core, and how many of the played frames the take holds, sample for sample.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sndfile.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int rate = 48000;
constexpr int recordSeconds = 60;
constexpr int toneSeconds = 55; // ends before the recording does
constexpr int padFrames = rate / 2;

struct Child {
    pid_t pid = -1;
    std::FILE* out = nullptr;
};

Child spawn(std::vector<std::string> command) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Child child;
    const int status = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (status != 0) {
        close(pipeFds[0]);
        return {};
    }
    child.out = fdopen(pipeFds[0], "r");
    return child;
}

std::optional<std::string> readLine(std::FILE* in) {
    char line[512];
    if (!std::fgets(line, sizeof line, in)) return std::nullopt;
    return std::string(line);
}

// The tone starts at its crest, so that its first and last frames are loud and the take's loud stretch is
// exactly as long as the tone.
std::vector<float> toneFrames() {
    std::vector<float> tone(2 * static_cast<size_t>(toneSeconds) * rate);
    for (size_t j = 0; j < tone.size() / 2; ++j)
        tone[2 * j] = tone[2 * j + 1] =
            0.25f * static_cast<float>(std::cos(2 * std::numbers::pi * 440 * static_cast<double>(j) / rate));
    return tone;
}

bool writeWav(const std::filesystem::path& path, const std::vector<float>& tone) {
    SF_INFO info{};
    info.samplerate = rate;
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

std::vector<float> readTake(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file || info.channels != 2) return {};
    std::vector<float> samples(static_cast<size_t>(2 * info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

void BM_TapTestRecording(benchmark::State& state) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tidemark-bench-capture-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto tonePath = dir / "tone.wav", takePath = dir / "take.caf";
    const std::vector<float> tone = toneFrames();
    if (!writeWav(tonePath, tone)) state.SkipWithError("cannot write the tone");

    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        Child recorder = spawn({TIDEMARK_BINARY, "--taptest", std::to_string(recordSeconds),
                                takePath.string(), "system", "--wait"});
        const auto started = recorder.out ? readLine(recorder.out) : std::nullopt;
        if (!started || started->rfind("TAPTEST started", 0) != 0) {
            state.SkipWithError(
                "the recorder did not start: no PipeWire server? Run inside scripts/audio-session");
            break;
        }
        Child player = spawn({"pw-play", tonePath.string()});
        while (readLine(recorder.out)) {
        }
        rusage usage{};
        int status = 0;
        wait4(recorder.pid, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        waitpid(player.pid, nullptr, 0);
        std::fclose(recorder.out);
        std::fclose(player.out);
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);

        // The take's loud stretch against the tone, frame for frame.
        const std::vector<float> take = readTake(takePath);
        size_t first = 0;
        while (2 * first < take.size() && std::fabs(take[2 * first]) <= 0.001f) ++first;
        const size_t played = tone.size() / 2;
        size_t matched = 0;
        while (matched < played && 2 * (first + matched) + 1 < take.size() &&
               take[2 * (first + matched)] == tone[2 * matched] &&
               take[2 * (first + matched) + 1] == tone[2 * matched + 1])
            ++matched;
        state.counters["cpu_share_of_one_core_pct"] = 100 * cpu / wall;
        state.counters["frames_played"] = static_cast<double>(played);
        state.counters["frames_captured_in_order"] = static_cast<double>(matched);
        state.counters["frames_lost"] = static_cast<double>(played - matched);
        state.counters["exit_status"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TapTestRecording)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
