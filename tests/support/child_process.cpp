#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace {

// Whether the program has ended; it stays unreaped, so that its process group id cannot be taken by
// another process while the rest of the group is ended.
bool ended(pid_t pid, bool block) {
    siginfo_t info{};
    const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    while (waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0)
        if (errno != EINTR) return true; // not our child any more: nothing to wait for
    return info.si_pid == pid;
}

} // namespace

pid_t startChild(const std::vector<std::string>& command, const posix_spawn_file_actions_t& actions,
                 char* const* environment) {
    std::vector<std::string> args{"setpriv", "--pdeathsig", "KILL", "--"};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argPointers;
    for (auto& arg : args) argPointers.push_back(arg.data());
    argPointers.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, argPointers.data(), environment);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + command.at(0) + ": " + std::strerror(spawned));
    return pid;
}

int reapChild(pid_t pid) {
    ended(pid, true);
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void endChild(pid_t pid, std::chrono::milliseconds grace) {
    kill(-pid, SIGCONT);
    kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!ended(pid, false) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(-pid, SIGKILL);
    reapChild(pid);
}
