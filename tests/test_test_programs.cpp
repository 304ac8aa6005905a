// What the tests start beside themselves ends with them: an audio session of their own, also while its
// server is stopped, and the programs of a test process that is killed outright.
#include "support/background_program.h"
#include "support/private_audio_session.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether a process still runs: a zombie that nobody reaps has ended.
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const char state = line.at(line.rfind(')') + 2);
    return state != 'Z' && state != 'X';
}

bool endsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (runs(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !runs(pid);
}

TEST(TestPrograms, anAudioSessionEndedWhileItsCommandRunsAndItsServerIsStoppedStopsEverything) {
    pid_t server = -1, command = -1;
    {
        // The command's shell says which script runs the session and which process it is, then waits.
        BackgroundProgram session({AUDIO_SESSION, "sh", "-c", "echo $PPID; echo $$; exec sleep 600"});
        const auto script = session.readLine(std::chrono::seconds(30));
        const auto shell = session.readLine(std::chrono::seconds(5));
        ASSERT_TRUE(script && shell);
        server = serverOf(std::stoi(*script));
        command = std::stoi(*shell);
        ASSERT_GT(server, 0);
        ASSERT_EQ(kill(server, SIGSTOP), 0);
    }
    EXPECT_TRUE(endsWithin(command, std::chrono::seconds(5)));
    EXPECT_TRUE(endsWithin(server, std::chrono::seconds(5))) << "the stopped server outlived its session";
    if (runs(server)) kill(server, SIGCONT);
}

TEST(TestPrograms, theProgramsOfATestProcessKilledOutrightEndWithIt) {
    int pids[2];
    ASSERT_EQ(pipe(pids), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // Stands for a test that CTest kills at its timeout: no destructor runs.
        BackgroundProgram program({"sh", "-c", "echo $$; exec sleep 600"});
        const auto line = program.readLine(std::chrono::seconds(5));
        const pid_t pid = line ? std::stoi(*line) : -1;
        (void)!write(pids[1], &pid, sizeof pid);
        pause();
        _exit(0);
    }
    close(pids[1]);
    pid_t program = -1;
    ASSERT_EQ(read(pids[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    close(pids[0]);
    ASSERT_GT(program, 0);
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    EXPECT_TRUE(endsWithin(program, std::chrono::seconds(5)));
    if (runs(program)) kill(program, SIGKILL);
}

} // namespace
