#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program that runs beside a test (a media player, a bus daemon, an audio session of its own), started
// with this process's environment as support/child_process.h says. Its standard output is readable line by
// line, its standard error discarded. The destructor ends it with its process group (SIGCONT and SIGTERM,
// SIGKILL after `stopGrace`) and reaps it.
class BackgroundProgram {
  public:
    // Time to end on SIGTERM: an audio session stops its bus, server and session manager in it.
    static constexpr std::chrono::milliseconds stopGrace{5000};

    explicit BackgroundProgram(const std::vector<std::string>& command);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // The next line of its output without the line break; nothing if none comes within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    // Sends `signal` to the program itself, not to its group.
    void sendSignal(int signal);
    // Waits until the program has ended and returns its exit status, or 128 + the signal that ended it.
    // Once only: the destructor then has nothing left to end.
    int wait();

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
};
