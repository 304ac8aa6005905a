#pragma once

#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Programs that a test starts beside itself, never through a shell, and that never outlive it.
//
// Each leads a process group of its own, so that what it starts in turn ends with it. Each has SIGKILL as
// its parent-death signal (set by util-linux's setpriv just before the program runs), so that it ends with
// the test also when the test is killed outright, by a CTest timeout or a crash, and no destructor runs.
// That signal follows the thread that started the program: start programs from a thread that outlives them.

// Starts `command` with these file actions and environment; throws std::runtime_error when it cannot.
pid_t startChild(const std::vector<std::string>& command, const posix_spawn_file_actions_t& actions,
                 char* const* environment);

// Waits until the program has ended, ends what is left of its group and reaps it; its wait status.
int reapChild(pid_t pid);

// Ends the program and its group: continued first (a test may have stopped it, and a stopped process never
// acts on SIGTERM), asked to end, and killed when it has not ended within `grace`; then reaped.
void endChild(pid_t pid, std::chrono::milliseconds grace);
