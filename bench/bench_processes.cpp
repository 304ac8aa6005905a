#include "bench_processes.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Child spawn(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) variables[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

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
    close(pipeFds[1]);
    if (status != 0) {
        close(pipeFds[0]);
        return {};
    }
    child.out = fdopen(pipeFds[0], "r");
    return child;
}

double reapCpuPercent(Child& child) {
    rusage usage{};
    wait4(child.pid, nullptr, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - child.started).count();
    if (child.out) std::fclose(child.out);
    child.out = nullptr;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return 100 * cpu / wall;
}

void stop(Child& child) {
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    if (child.out) std::fclose(child.out);
    child = {};
}

std::optional<std::string> readLine(std::FILE* in) {
    char line[512];
    if (!std::fgets(line, sizeof line, in)) return std::nullopt;
    return std::string(line);
}

namespace {

// The name and the CPU seconds of one /proc stat line.
std::optional<std::pair<std::string, double>> statCpu(const std::filesystem::path& statPath) {
    std::ifstream statFile(statPath);
    std::string line;
    std::getline(statFile, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field; // state ... cmajflt
    long long user = 0, system = 0;
    fields >> user >> system;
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
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        threads_.emplace_back([this] {
            unsigned x = 1;
            while (!stop_.load(std::memory_order_relaxed)) x = x * 1664525u + 1013904223u;
            benchmark::DoNotOptimize(x);
        });
}

BusyCores::~BusyCores() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
}

void printFigure(const std::string& what, double measured, const char* unit, const std::string& goal,
                 std::optional<bool> holds) {
    std::printf("FIGURE\t%s\t%.2f%s\t%s\t%s\n", what.c_str(), measured, unit, goal.c_str(),
                !holds   ? "info"
                : *holds ? "holds"
                         : "fails");
}
