#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program that runs beside a test (a media player, a bus daemon), started with an argument list and this
// process's environment, never through a shell. Its standard output is readable line by line, its standard
// error discarded. The destructor ends it (SIGTERM, SIGKILL after a second) and reaps it.
class BackgroundProgram {
  public:
    explicit BackgroundProgram(const std::vector<std::string>& command);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // The next line of its output without the line break; nothing if none comes within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
};
