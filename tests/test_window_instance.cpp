// One window in the user's session: a second launch of the window, with or without a take to open, hands
// it to the window already running and ends; "--toggle", the desktop file's actions and their command
// lines start and stop its recording, and so does the key the desktop binds through its shortcut portal.
// Real programs on a bus and in an audio session of the test's own.

#include "capture/take_hold.h"
#include "strings/l.h"
#include "support/background_program.h"
#include "support/dsp_signals.h"
#include "support/private_audio_session.h"
#include "support/private_bus.h"
#include "support/run_program.h"
#include "support/shortcut_portal.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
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

// The takes in `folder` that a program holds: the one being recorded.
std::vector<std::filesystem::path> heldTakes(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> held;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with("take-") && takeHeld(entry.path()))
            held.push_back(entry.path());
    return held;
}

ProgramResult gdbusCall(const std::vector<std::string>& call) {
    std::vector<std::string> command{"timeout", "30", "gdbus", "call", "--session"};
    command.insert(command.end(), call.begin(), call.end());
    return runProgram(command);
}

// What the desktop calls for one of the actions of the program's desktop file.
ProgramResult activateAction(const std::string& name) {
    return gdbusCall({"--dest", "com.orvane.Tidemark", "--object-path", "/com/orvane/Tidemark", "--method",
                      "org.freedesktop.Application.ActivateAction", name, "[]", "{}"});
}

// A window that "--toggle" started on its own, in a session of its own: ended by the process the bus says
// holds the name, once it is there.
class LaunchedWindow {
  public:
    LaunchedWindow() = default;
    LaunchedWindow(const LaunchedWindow&) = delete;
    LaunchedWindow& operator=(const LaunchedWindow&) = delete;
    ~LaunchedWindow() {
        if (!eventually(windowNameTaken, 30)) return;
        const ProgramResult owner =
            gdbusCall({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                       "org.freedesktop.DBus.GetConnectionUnixProcessID", "com.orvane.Tidemark"});
        // "(uint32 1234,)"
        const auto number = owner.out.find_first_of("0123456789", owner.out.find(' '));
        if (number == std::string::npos) return;
        const pid_t pid = std::stoi(owner.out.substr(number));
        kill(pid, SIGTERM);
        if (!eventually([] { return !windowNameTaken(); }, 10)) kill(pid, SIGKILL);
    }
};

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

    // Takes record what the whole system plays: the settings' default, the browsers, plays nothing here.
    void recordTheSystem() {
        std::filesystem::create_directories(dir / "config" / "Orvane");
        std::ofstream(dir / "config" / "Orvane" / "Tidemark.conf") << "[General]\nsource=system\n";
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

    // A graph of their own for the windows: a take of all sound holds whatever else plays in its graph, and
    // a stop then analyses it instead of removing it.
    PrivateAudioSession audio;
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

TEST_F(OneWindow, ToggleStartsAndStopsTheRecordingOfTheWindow) {
    recordTheSystem();
    BackgroundProgram window({TIDEMARK_BINARY});
    ASSERT_TRUE(eventually(windowNameTaken));

    const ProgramResult start = launch({"--toggle"});
    EXPECT_EQ(start.status, 0) << start.out;
    EXPECT_EQ(start.out, "TOGGLE started\n");
    EXPECT_TRUE(eventually([&] { return heldTakes(work).size() == 1; })) << "no take records";

    const ProgramResult stop = launch({"--toggle"});
    EXPECT_EQ(stop.status, 0) << stop.out;
    EXPECT_EQ(stop.out, "TOGGLE stopped\n");
    // A take stopped before any sound came is removed.
    EXPECT_TRUE(eventually([&] { return heldTakes(work).empty(); })) << "the take still records";
}

TEST_F(OneWindow, TheDesktopActionsStartOnlyWhatIsStoppedAndStopOnlyWhatRecords) {
    recordTheSystem();
    BackgroundProgram window({TIDEMARK_BINARY});
    ASSERT_TRUE(eventually(windowNameTaken));

    struct Step {
        std::function<ProgramResult()> ask;
        bool recording;
    };
    const std::vector<Step> steps{
        {[] { return activateAction("stop-recording"); }, false},
        {[] { return activateAction("start-recording"); }, true},
        {[] { return activateAction("start-recording"); }, true},
        {[] { return activateAction("stop-recording"); }, false},
        // The desktop file's command lines, for launchers that do not call the actions.
        {[] { return launch({"--record-start"}); }, true},
        {[] { return launch({"--record-start"}); }, true},
        {[] { return launch({"--record-stop"}); }, false},
        {[] { return launch({"--record-stop"}); }, false},
    };
    std::vector<std::filesystem::path> recording;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        const ProgramResult asked = steps[step].ask();
        EXPECT_EQ(asked.status, 0) << "step " << step << ": " << asked.out << asked.err;
        const bool wanted = steps[step].recording;
        EXPECT_TRUE(eventually([&] { return heldTakes(work).size() == (wanted ? 1u : 0u); }))
            << "step " << step;
        // A start while recording leaves the take under way alone.
        const auto held = heldTakes(work);
        if (step > 0 && wanted && steps[step - 1].recording) {
            EXPECT_EQ(held, recording) << "step " << step;
        }
        recording = held;
    }
    EXPECT_TRUE(windowNameTaken());
}

TEST_F(OneWindow, ToggleWithoutAWindowStartsOneThatRecords) {
    recordTheSystem();
    const LaunchedWindow launched;
    const ProgramResult toggle = launch({"--toggle"});
    EXPECT_EQ(toggle.status, 0) << toggle.out;
    EXPECT_EQ(toggle.out, "TOGGLE launched\n");
    EXPECT_TRUE(eventually(windowNameTaken)) << "no window started";
    EXPECT_TRUE(eventually([&] { return heldTakes(work).size() == 1; })) << "the window does not record";
}

TEST_F(OneWindow, ToggleThatCannotStartDoesNothingAndSaysSo) {
    enum class Before { takeOpened, lastTakeOffered, noBrowserPlays };
    struct Case {
        const char* name;
        Before before;
        const char* line;
    };
    for (const Case& each : {
             Case{"review", Before::takeOpened, "TOGGLE refused: the window is not on the record screen\n"},
             Case{"last take", Before::lastTakeOffered,
                  "TOGGLE refused: the window offers the last take of an earlier run and asks before a new "
                  "take removes it\n"},
             Case{"no browser", Before::noBrowserPlays,
                  "TOGGLE failed: the recording could not start; the window says why\n"},
         }) {
        SCOPED_TRACE(each.name);
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        std::vector<std::string> command{TIDEMARK_BINARY};
        std::optional<std::filesystem::path> older;
        if (each.before != Before::noBrowserPlays) older = take(work / "take-100.caf");
        if (each.before == Before::takeOpened) command.insert(command.end(), {"--open", older->string()});
        {
            BackgroundProgram window(command);
            ASSERT_TRUE(eventually(windowNameTaken));
            if (older) {
                ASSERT_TRUE(eventually([&] { return takeHeld(*older); }));
            }

            const ProgramResult toggle = launch({"--toggle"});
            EXPECT_EQ(toggle.status, 2) << toggle.out;
            EXPECT_EQ(toggle.out, each.line);
            if (older) {
                EXPECT_TRUE(std::filesystem::exists(*older));
            }
            EXPECT_TRUE(windowNameTaken());
        }
        ASSERT_TRUE(eventually([] { return !windowNameTaken(); }));
    }
}

// The key the desktop's shortcut portal binds for the window, pressed while another program has the focus:
// the window binds it as it starts, and a press acts as Space on the record screen.
TEST_F(OneWindow, TheDesktopsShortcutStartsAndStopsTheRecordingOfTheWindow) {
    recordTheSystem();
    ShortcutPortal portal(dir);
    BackgroundProgram window({TIDEMARK_BINARY});
    ASSERT_TRUE(eventually(windowNameTaken));
    ASSERT_TRUE(portal.report(30)); // the session
    ASSERT_EQ(portal.report(30),
              "bind id=toggle-recording description=" + L::s(K::shortcutAction) + " preferred=CTRL+ALT+r");

    ShortcutPortal::press("toggle-recording");
    EXPECT_TRUE(eventually([&] { return heldTakes(work).size() == 1; })) << "no take records";
    ShortcutPortal::press("toggle-recording");
    EXPECT_TRUE(eventually([&] { return heldTakes(work).empty(); })) << "the take still records";
}

// On the review screen a press does nothing, and the person, busy in another program, learns why from a
// notification.
TEST_F(OneWindow, TheDesktopsShortcutOnTheReviewScreenDoesNothingAndNotifiesWhy) {
    BackgroundProgram notifications({FAKE_DESKTOP_SERVICES, "--notifications"});
    ASSERT_EQ(notifications.readLine(std::chrono::seconds(10)), "ready");
    ShortcutPortal portal(dir);
    const auto older = take(work / "take-100.caf");
    BackgroundProgram window({TIDEMARK_BINARY, "--open", older.string()});
    ASSERT_TRUE(eventually(windowNameTaken));
    ASSERT_TRUE(eventually([&] { return takeHeld(older); }));
    ASSERT_TRUE(portal.report(30));
    ASSERT_TRUE(portal.report(30));

    ShortcutPortal::press("toggle-recording");
    const auto notified = notifications.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(notified) << "no notification";
    // NOTIFY app|summary|body|icon|actions|desktop entry
    EXPECT_EQ(notified->rfind("NOTIFY ", 0), 0u) << *notified;
    EXPECT_NE(notified->find("|" + L::s(K::shortcutAction) + "|" + L::s(K::shortcutBusy) + "|"),
              std::string::npos)
        << *notified;
    EXPECT_EQ(heldTakes(work), std::vector<std::filesystem::path>{older}) << "a take records";
    EXPECT_TRUE(std::filesystem::exists(older));
}

} // namespace
