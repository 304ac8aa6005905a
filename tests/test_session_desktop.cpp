// The desktop adapter against small fakes of the desktop's services on a private session bus, and fake
// programs on the search path.

#include "platform/dbus_desktop.h"
#include "platform/window_button_layout.h"
#include "support/background_program.h"
#include "support/private_bus.h"
#include "support/qt_events.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

class SessionDesktop : public testing::Test {
  protected:
    // Members are built before this body runs, so the private bus is up before the application
    // object exists.
    SessionDesktop() { ensureCoreApplication(); }

    // The next line of the fake services while the event loop turns: the adapter's calls are asynchronous.
    static std::optional<std::string> next(BackgroundProgram& services) {
        // Each round turns the loop and then waits up to 10 ms for a line, so a silent service
        // ends in nullopt and a failed comparison, not a hang.
        for (int i = 0; i < 250; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto line = services.readLine(10ms)) return line;
        }
        return std::nullopt;
    }

    // A program on a search path of its own that writes its arguments to a file.
    void fakeProgram(const std::string& name) {
        const auto file = dir / "bin" / name;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes with this statement, so the script is complete before
        // anything runs it. The space before $* stays even without arguments, hence "pavucontrol
        // \n" below.
        std::ofstream(file) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << (dir / "started").string()
                            << "'\n";
        chmod(file.c_str(), 0755);
        // PATH is replaced, not extended, so programs installed on the machine cannot be picked
        // up. The script still runs: its shell has an absolute path and echo is built in.
        setenv("PATH", (dir / "bin").c_str(), 1);
    }

    // Sleeps without turning the event loop, so a start that depends on a D-Bus answer must be
    // awaited with events first. A log that never appears reads as an empty string.
    std::string started() {
        for (int i = 0; i < 200 && !std::filesystem::exists(dir / "started"); ++i)
            std::this_thread::sleep_for(10ms);
        // The shell creates the file for the redirection before echo writes into it, so existing
        // does not yet mean filled.
        std::this_thread::sleep_for(50ms);
        std::ifstream in(dir / "started");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    PrivateBus bus;
    TempDir dir;
};

TEST_F(SessionDesktop, InhibitAndRevealReachThePortalAndTheFileManager) {
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--portal", "--file-manager"});
    ASSERT_EQ(services.readLine(10s), "ready");
    DBusDesktop desktop;
    desktop.inhibitSleep("Recording");
    // 12 is the portal's flags added up: 4 for suspend and 8 for idle.
    EXPECT_EQ(next(services), "INHIBIT 12 Recording"); // suspend and idle
    // The fake's line can arrive before its reply reaches the adapter. These turns let the reply
    // in, so the release here starts with the request's handle known.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    desktop.releaseSleep();
    EXPECT_EQ(next(services), "CLOSE /org/freedesktop/portal/desktop/request/1_1/t1");
    desktop.revealFolder("/tmp/2024-03-05 0907");
    EXPECT_EQ(next(services), "SHOWITEMS file:///tmp/2024-03-05 0907");
}

TEST_F(SessionDesktop, AReleaseBeforeTheAnswerStillGivesTheInhibitorBack) {
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--portal"});
    ASSERT_EQ(services.readLine(10s), "ready");
    DBusDesktop desktop;
    desktop.inhibitSleep("Recording");
    // No events turn between the two calls, so the reply with the handle cannot have been handled
    // yet. The close can only follow later, while next() turns the loop.
    desktop.releaseSleep();
    EXPECT_EQ(next(services), "INHIBIT 12 Recording");
    EXPECT_EQ(next(services), "CLOSE /org/freedesktop/portal/desktop/request/1_1/t1");
}

TEST_F(SessionDesktop, WithoutThePortalTheScreenSaverInhibits) {
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--screensaver"});
    ASSERT_EQ(services.readLine(10s), "ready");
    DBusDesktop desktop;
    desktop.inhibitSleep("Recording");
    EXPECT_EQ(next(services), "SCREENSAVER Tidemark Recording");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    desktop.releaseSleep();
    // 41 is the cookie the fake returned for the inhibition; the release has to hand back the same
    // number.
    EXPECT_EQ(next(services), "UNINHIBIT 41");
}

TEST_F(SessionDesktop, WithoutAFileManagerTheFolderItselfIsOpened) {
    fakeProgram("xdg-open");
    DBusDesktop desktop;
    desktop.inhibitSleep("Recording"); // nothing answers: no error
    desktop.revealFolder("/tmp/base/2024-03-05 0907");
    // The fallback starts only after the asynchronous call to the file manager has failed, which
    // takes a turning event loop.
    turnEventsUntil([this] { return std::filesystem::exists(dir / "started"); }, 2);
    EXPECT_EQ(started(), "xdg-open file:///tmp/base/2024-03-05 0907\n");
}

TEST_F(SessionDesktop, TheSoundSettingsOfTheDesktopOpen) {
    const struct {
        std::vector<std::string> installed;
        std::string expected;
    } cases[] = {
        {{"pavucontrol"}, "pavucontrol \n"},
        {{"pavucontrol", "gnome-control-center"}, "gnome-control-center sound\n"},
        {{"systemsettings"}, "systemsettings kcm_pulseaudio\n"},
        {{}, ""},
    };
    // Every row starts with an empty search path and no log, so nothing from the row before can
    // satisfy it.
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "bin");
        std::filesystem::remove(dir / "started");
        std::filesystem::create_directories(dir / "bin");
        // fakeProgram sets PATH too, but the row with nothing installed never calls it.
        setenv("PATH", (dir / "bin").c_str(), 1);
        for (const auto& program : c.installed) fakeProgram(program);
        DBusDesktop().openSoundSettings();
        if (c.installed.empty()) {
            // Absence has no event to wait for, so a fixed pause gives a wrong start time to show.
            std::this_thread::sleep_for(200ms);
            EXPECT_FALSE(std::filesystem::exists(dir / "started"));
        } else {
            EXPECT_EQ(started(), c.expected);
        }
    }
}

} // namespace

// ---- where the desktop puts window buttons

TEST(WindowButtonLayoutSetting, ReadsGnomesAndKdesForms) {
    const QString close = "close", minimise = "minimise";
    const WindowButtonLayout standard;
    struct Row {
        const char* gnome;
        WindowButtonLayout expected;
    };
    // The colon parts left from right, and names other than close and minimize are dropped:
    // "appmenu:minimize,maximize,close" leaves nothing on the left and minimise, close on the
    // right.
    for (const Row& row :
         {Row{"appmenu:minimize,maximize,close", {{}, {minimise, close}}},
          Row{"close,minimize,maximize:", {{close, minimise}, {}}}, Row{"appmenu:close", {{}, {close}}},
          Row{"close:appmenu", {{close}, {}}}, Row{" minimize , close :menu", {{minimise, close}, {}}},
          Row{"appmenu:", {{}, {close}}},                      // close goes somewhere
          Row{"", standard}, Row{"close,minimize", standard}}) // no colon: says nothing
        EXPECT_EQ(gnomeButtonLayout(row.gnome), row.expected) << row.gnome;

    EXPECT_EQ(kdeButtonLayout("MS", "HIAX"), (WindowButtonLayout{{}, {minimise, close}}));
    EXPECT_EQ(kdeButtonLayout("XIA", "M"), (WindowButtonLayout{{close, minimise}, {}}));
    EXPECT_EQ(kdeButtonLayout("", ""), (WindowButtonLayout{{}, {close}}));
}

TEST_F(SessionDesktop, TheButtonLayoutComesFromThePortalElseTheDefault) {
    // A desktop named KDE would be asked through KWin's settings instead of the portal.
    unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(desktopWindowButtonLayout(), WindowButtonLayout{}) << "no portal";
    {
        // The inner scope ends this portal before the next one starts on the same bus.
        BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--portal"});
        ASSERT_EQ(services.readLine(10s), "ready");
        EXPECT_EQ(desktopWindowButtonLayout(), WindowButtonLayout{}) << "a portal without the setting";
    }
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--portal", "--button-layout", "close,minimize:"});
    ASSERT_EQ(services.readLine(10s), "ready");
    EXPECT_EQ(desktopWindowButtonLayout(), (WindowButtonLayout{{"close", "minimise"}, {}}));
    // The lookup has returned by now, so a plain read suffices; the line proves that the portal
    // was asked.
    EXPECT_EQ(services.readLine(10s), "SETTING org.gnome.desktop.wm.preferences button-layout");
}

TEST_F(SessionDesktop, OnKdeTheButtonLayoutComesFromKwinsSettings) {
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    // Keeps the lookup away from the user's own kwinrc.
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(desktopWindowButtonLayout(), WindowButtonLayout{}) << "KWin's own defaults";
    // The stream closes at the end of the statement, so the second lookup finds the whole file. It
    // must read afresh, as the first found none.
    std::ofstream(dir / "kwinrc") << "[org.kde.kdecoration2]\nButtonsOnLeft=XI\nButtonsOnRight=\n";
    EXPECT_EQ(desktopWindowButtonLayout(), (WindowButtonLayout{{"close", "minimise"}, {}}));
    // The environment belongs to the process and would outlive the fixture.
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("XDG_CONFIG_HOME");
}
