/*
 * Starts the session script as a child, reads its process ID and runtime folder from two lines of
 * output, finds the PipeWire server among its children and points XDG_RUNTIME_DIR at the folder.
 * The variable belongs to the whole process, so sessions that overlap must end in the reverse
 * order of their start.
 */
#include "support/private_audio_session.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
// A session comes up in a second or two, more on a loaded machine.
constexpr std::chrono::seconds startTimeout{30};
} // namespace

pid_t serverOf(pid_t session) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are no process, or whose process has just ended, give no line. The
        // parentheses keep out longer names such as pipewire-pulse.
        if (!std::getline(stat, line) || line.find("(pipewire)") == std::string::npos) continue;
        // In "812 (pipewire) S 790 ..." the text after the last ") " starts with "S 790": the
        // state, then the parent.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == session) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// The command's shell says which script runs the session and where its runtime folder is, then waits.
PrivateAudioSession::PrivateAudioSession()
    : sharedRuntime_(std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : ""),
      session_(
          {AUDIO_SESSION, "sh", "-c", "echo \"$PPID\"; echo \"$XDG_RUNTIME_DIR\"; exec sleep infinity"}) {
    const auto script = session_.readLine(startTimeout);
    const auto runtime = session_.readLine(startTimeout);
    if (!script || !runtime) throw std::runtime_error("the private audio session did not start");
    server_ = serverOf(std::stoi(*script));
    if (server_ <= 0) throw std::runtime_error("the private audio session has no PipeWire server");
    // Set last, because a constructor that throws runs no destructor to put the old value back.
    setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
}

PrivateAudioSession::~PrivateAudioSession() {
    if (sharedRuntime_.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", sharedRuntime_.c_str(), 1);
}

StoppedProcess::StoppedProcess(pid_t pid) : pid_(pid) {
    if (kill(pid_, SIGSTOP) != 0) throw std::runtime_error("cannot stop process " + std::to_string(pid_));
}

StoppedProcess::~StoppedProcess() {
    kill(pid_, SIGCONT);
}
