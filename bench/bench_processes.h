#pragma once

// What the benchmarks share: running a command to its end and what it cost, starting one with its output on
// a pipe, its CPU time, busy cores beside it, and the goal figures for bench/run-all's table.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

double median(std::vector<double> values);

// What a command cost from its start to its end.
struct CommandRun {
    bool ok = false; // started, and exited with status 0
    double wallSeconds = 0;
    double cpuSeconds = 0;    // user and system
    double maxResidentMB = 0; // its own peak, not what it inherited from the benchmark that started it
};

// Runs `command` (no shell) to its end, its output thrown away; its errors go to `errors`, or where this
// process's go when that is empty.
CommandRun runCommand(const std::vector<std::string>& command, const std::filesystem::path& errors = {});

struct Child {
    pid_t pid = -1;
    std::FILE* out = nullptr; // its standard output; its errors go to /dev/null
    Clock::time_point started = Clock::now();
};

// Starts `command` (no shell) with `environment` added to, or replacing, this process's environment.
Child spawn(const std::vector<std::string>& command,
            const std::map<std::string, std::string>& environment = {});

// pw-record taking what the audio session's null sink plays, from its monitor, as 48 kHz stereo float into
// `file`: the recorder a user would otherwise run, the reference for recording.
Child startPwRecord(const std::filesystem::path& file);

// Waits for the child; its CPU time as a share of one core over its whole life, in per cent.
double reapCpuPercent(Child& child);

// Asks the child to end (SIGTERM), waits for it and closes its output.
void stop(Child& child);

std::optional<std::string> readLine(std::FILE* in);

// CPU seconds so far of each thread of a process, by thread name.
std::map<std::string, double> threadCpu(pid_t pid);

// CPU seconds so far of a whole process.
double processCpu(pid_t pid);

// A busy loop on every core, at normal priority, for as long as it lives.
class BusyCores {
  public:
    BusyCores();
    ~BusyCores();

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// One line of the goal table: "FIGURE<TAB>what<TAB>measured<TAB>goal<TAB>holds|fails|info". A goal is a
// ratio to a reference timed in the same run, so that it holds on any machine of the kind; a figure
// without a goal is information.
void printFigure(const std::string& what, double measured, const char* unit, const std::string& goal,
                 std::optional<bool> holds);
