/*
 * Runs and times the commands the benchmarks compare, reads processor time from /proc, loads the
 * machine and prints the result lines. A command either runs to its end in one call, with its
 * output thrown away, or is started with its output on a pipe and handed back as a Child. The
 * caller then owns that Child and ends it through stop or reapCpuPercent, which wait for the
 * process and close the pipe.
 */
#include "bench_processes.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// What exec takes for its arguments and its environment: pointers into `words`, ending in a null pointer.
std::vector<char*> execList(std::vector<std::string>& words) {
    // The pointers borrow the strings' own storage, so `words` has to outlive the spawn and stay
    // unchanged until then.
    std::vector<char*> pointers;
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// User and system time of a child that has ended.
double cpuSecondsOf(const rusage& usage) {
    // Whole seconds and microseconds are summed apart: 1 s 600000 us of user and 0 s 700000 us of
    // system time give 1 + 1.3 = 2.3 s.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; of an even count it
// takes the upper middle, the third smallest of four.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

CommandRun runCommand(const std::vector<std::string>& command, const std::filesystem::path& errors) {
    // GNU time starts the command and reports its peak memory: a child of this process would inherit the
    // benchmark's own memory high-water mark through exec.
    char reportName[] = "/tmp/tidemark-bench-rss-XXXXXX";
    // mkstemp creates the file and writes its unique name into reportName, so runs side by side
    // don't share a report. Only the name is needed from here on, as time opens the report itself.
    const int reportFd = mkstemp(reportName);
    if (reportFd < 0) return {};
    close(reportFd);
    std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", reportName};
    words.insert(words.end(), command.begin(), command.end());
    const auto argv = execList(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CommandRun run;
    if (spawned == 0) {
        int status = 0;
        rusage usage{};
        // The usage covers time and the descendants it has waited for, so the command's own
        // processor time is in it.
        wait4(pid, &status, 0, &usage);
        run.wallSeconds = secondsSince(start);
        run.cpuSeconds = cpuSecondsOf(usage);
        // The figure is the report's last line; a failed command has a line about its status before it.
        std::ifstream report(reportName);
        std::string line, last;
        while (std::getline(report, line))
            if (!line.empty()) last = line;
        // %M is in KiB, so 32768 becomes 32 MB. An empty report gives 0.
        run.maxResidentMB = std::atof(last.c_str()) / 1024;
        // GNU time exits with the command's own status, so this judges the command and not just
        // the wrapper.
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::filesystem::remove(reportName);
    return run;
}

Child spawn(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) variables[name] = value;
    std::vector<std::string> entries;
    // All entries have to be in place before execList takes pointers: a vector that grows moves
    // its strings.
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    const auto envp = execList(entries);
    std::vector<std::string> words = command;
    const auto argv = execList(words);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child child;
    const int status = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With this write end left open, a reader of child.out would never see end of file after the
    // child exits.
    close(pipeFds[1]);
    if (status != 0) {
        close(pipeFds[0]);
        return {};
    }
    child.out = fdopen(pipeFds[0], "r");
    return child;
}

Child startPwRecord(const std::filesystem::path& file) {
    return spawn({"pw-record", "--target", "tidemark-null-sink", "-P", "{ stream.capture.sink=true }",
                  "--format", "f32", "--rate", "48000", "--channels", "2", file.string()});
}

double reapCpuPercent(Child& child) {
    rusage usage{};
    wait4(child.pid, nullptr, 0, &usage);
    const double wall = secondsSince(child.started);
    if (child.out) std::fclose(child.out);
    child.out = nullptr;
    const double cpu = cpuSecondsOf(usage);
    // 0.5 s of processor time over 2 s is 25; a child with several busy threads can pass 100.
    return 100 * cpu / wall;
}

void stop(Child& child) {
    // A Child that never started has pid -1, and kill would take that as every process this user
    // may signal.
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    if (child.out) std::fclose(child.out);
    child = {};
}

std::optional<std::string> readLine(std::FILE* in) {
    char line[512];
    // Blocks until a line or the end of the output comes. The newline stays in the text, and a
    // line over 511 characters arrives in pieces.
    if (!std::fgets(line, sizeof line, in)) return std::nullopt;
    return std::string(line);
}

namespace {

// The name and the CPU seconds of one /proc stat line.
std::optional<std::pair<std::string, double>> statCpu(const std::filesystem::path& statPath) {
    std::ifstream statFile(statPath);
    std::string line;
    std::getline(statFile, line);
    // The name may itself hold spaces and parentheses, so it runs from the first '(' to the last
    // ')'.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field; // state ... cmajflt
    long long user = 0, system = 0;
    fields >> user >> system;
    // The kernel counts in clock ticks: 250 ticks at 100 a second are 2.5 s.
    return std::pair{line.substr(open + 1, close - open - 1),
                     static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK))};
}

} // namespace

std::map<std::string, double> threadCpu(pid_t pid) {
    std::map<std::string, double> seconds;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error))
        if (const auto thread = statCpu(task.path() / "stat")) seconds[thread->first] += thread->second;
    return seconds;
}

double processCpu(pid_t pid) {
    // The process's own line counts its threads that have ended too.
    const auto process = statCpu(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
    return process ? process->second : 0;
}

BusyCores::BusyCores() {
    // hardware_concurrency may return 0 when the count is unknown; two threads run even then.
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        threads_.emplace_back([this] {
            unsigned x = 1;
            while (!stop_.load(std::memory_order_relaxed)) x = x * 1664525u + 1013904223u;
            // Using the result keeps the compiler from dropping the arithmetic.
            benchmark::DoNotOptimize(x);
        });
}

BusyCores::~BusyCores() {
    // Has to come before the joins, as the loops end only on this flag.
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
}

void printFigure(const std::string& what, double measured, const char* unit, const std::string& goal,
                 std::optional<bool> holds) {
    // Three significant digits: 12.345 prints as 12.3, and 1234 as 1.23e+03.
    std::printf("FIGURE\t%s\t%.3g%s\t%s\t%s\n", what.c_str(), measured, unit, goal.c_str(),
                !holds   ? "info"
                : *holds ? "holds"
                         : "fails");
}
