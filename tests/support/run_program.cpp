/*
 * Starts a child program with an empty standard input and gathers its standard output and error
 * through two pipes. runProgram builds the environment, starts the child, drains both pipes
 * together until each has ended and only then reaps it, so a child with much output cannot block
 * on a full pipe. runTidemark goes the same way.
 */
#include "support/run_program.h"

#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : changes) {
        if (value.empty())
            all.erase(key);
        else
            all[key] = value;
    }
    std::vector<std::string> out;
    for (const auto& [key, value] : all) out.push_back(key + "=" + value);
    return out;
}

// The pointers lead into the strings, which must outlive the result and stay unchanged; the
// closing null ends the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& command,
                         const std::map<std::string, std::string>& environment) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends out of the child except as the copies on 1 and 2, which
    // dup2 makes without that flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> env = mergedEnvironment(environment);
    auto envPointers = pointers(env);
    pid_t pid = 0;
    try {
        pid = startChild(command, actions, envPointers.data());
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, reading would never meet the end of the stream and the
    // loop below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);

    ProgramResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        // After a failed wait, such as one interrupted by a signal, revents tells nothing, so the
        // wait is repeated.
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll passes over a negative descriptor.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    const int status = reapChild(pid);
    // An exit with 3 gives 3, an end by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProgramResult runTidemark(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment) {
    std::vector<std::string> command{TIDEMARK_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, environment);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty line, while empty lines between others are kept.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
