/*
 * Runs a child with its output on a pipe and cuts what arrives into lines, keeping the unfinished
 * rest for the next call. The process id is the shared state: once the child is reaped it becomes
 * -1, so that no later signal or destructor reaches a process that has taken over the number.
 */
#include "support/background_program.h"

#include "support/child_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& command) {
    int outPipe[2];
    // Both ends close when the program is executed; only the copy made as descriptor 1 stays open
    // in it.
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    try {
        pid_ = startChild(command, actions, environ);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[0]);
        close(outPipe[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    // With this end still open here, reading would never see the end of the output.
    close(outPipe[1]);
    output_ = outPipe[0];
}

BackgroundProgram::~BackgroundProgram() {
    close(output_);
    if (pid_ > 0) endChild(pid_, stopGrace);
}

void BackgroundProgram::sendSignal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

int BackgroundProgram::wait() {
    const int status = reapChild(pid_);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> BackgroundProgram::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        // On a timeout or an interrupting signal, the loop works out the remaining time anew.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        // At the end of the output, a last line without a line break is not returned.
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}
