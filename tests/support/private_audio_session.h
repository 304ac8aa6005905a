#pragma once

#include "support/background_program.h"

#include <string>
#include <sys/types.h>

// An audio session of its own (scripts/audio-session) for a test that changes the graph: forces its rate,
// adds a sink, stops its server. While it lives, this process and every program it starts use it instead of
// the session the other tests share, which stays as it was even when the test fails or is killed.
class PrivateAudioSession {
  public:
    // Throws std::runtime_error when the session does not come up.
    PrivateAudioSession();
    ~PrivateAudioSession();
    PrivateAudioSession(const PrivateAudioSession&) = delete;
    PrivateAudioSession& operator=(const PrivateAudioSession&) = delete;

    // The session's PipeWire server.
    pid_t server() const { return server_; }

  private:
    std::string sharedRuntime_; // XDG_RUNTIME_DIR before, given back at the end
    BackgroundProgram session_;
    pid_t server_ = -1;
};

// Stops a process (SIGSTOP) for as long as it lives and continues it (SIGCONT) in every way out of a test.
class StoppedProcess {
  public:
    explicit StoppedProcess(pid_t pid);
    ~StoppedProcess();
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

  private:
    pid_t pid_;
};

// The PipeWire server among the children of an audio session's script; -1 when there is none.
pid_t serverOf(pid_t session);
