// One window in the user's session: a second launch of the window, with or without a take to open, hands
// it to the window already running and ends. Two real programs on a bus of the test's own.

#include "capture/take_hold.h"
#include "support/background_program.h"
#include "support/dsp_signals.h"
#include "support/private_bus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <thread>

namespace {

// Polls `done` until it holds or `seconds` have passed: the programs answer in their own time.
bool eventually(const std::function<bool()>& done, double seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool windowNameTaken() {
    return busNameTaken("com.orvane.Tidemark");
}

class OneWindow : public testing::Test {
  protected:
    OneWindow() {
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("TIDEMARK_OFFSCREEN", "1", 1);
        std::filesystem::create_directories(work);
    }
    ~OneWindow() override {
        for (const char* variable :
             {"XDG_CACHE_HOME", "HOME", "XDG_CONFIG_HOME", "QT_QPA_PLATFORM", "TIDEMARK_OFFSCREEN"})
            unsetenv(variable);
    }

    // A take of one 10-second song.
    std::filesystem::path take(const std::filesystem::path& file) {
        auto song = Signals::sine(12 * 48000, 48000, 440, 0.3);
        std::fill(song.begin(), song.begin() + 48000, 0.0f);
        writeSoundFile(file, Signals::both(song), 48000, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
        return file;
    }

    // A launch that ends by itself: a second window that stays would be the fault, and is ended.
    static ProgramResult launch(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"timeout", "60", TIDEMARK_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runProgram(command);
    }

    PrivateBus bus;
    TempDir dir;
    const std::filesystem::path work = dir / "cache" / "Orvane-Tidemark";
};

TEST_F(OneWindow, ALaterLaunchHandsItsTakeToTheWindowAndEnds) {
    // The first window opens an older take of its work folder while a newer one is there: the tidy at its
    // start leaves the one it opens alone, and offers the newer.
    const auto older = take(work / "take-100.caf");
    const auto newer = take(work / "take-200.caf");
    BackgroundProgram first({TIDEMARK_BINARY, "--open", older.string()});
    ASSERT_TRUE(eventually(windowNameTaken));
    ASSERT_TRUE(eventually([&] { return takeHeld(older) && takeHeld(newer); }));

    const auto handed = take(dir / "my take.caf");
    const ProgramResult second = launch({"--open", handed.string()});
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_TRUE(eventually([&] { return takeHeld(handed); })) << "the first window did not open it";

    const ProgramResult third = launch({});
    EXPECT_EQ(third.status, 0) << third.out;
    EXPECT_TRUE(windowNameTaken());
    EXPECT_TRUE(std::filesystem::exists(older));
}

} // namespace
