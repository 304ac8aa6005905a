// Desktop notifications: the adapter against a notification server and a portal of their own on a private
// session bus, and the session, on fake services, telling it what the user would miss behind other windows.

#include "platform/dbus_notifier.h"
#include "strings/l.h"
#include "support/background_program.h"
#include "support/private_bus.h"
#include "support/run_program.h"
#include "support/session_fixture.h"

namespace {

using namespace std::chrono_literals;
using Phase = Session::Phase;

class Notifications : public SessionTest {
  protected:
    Notifications() { L::forced = "en"; }
    ~Notifications() override { L::forced.reset(); }

    // The next line of the fake services while the event loop turns: the notifier's calls are
    // asynchronous.
    static std::optional<std::string> next(BackgroundProgram& services) {
        for (int i = 0; i < 500; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (auto line = services.readLine(10ms)) return line;
        }
        return std::nullopt;
    }

    std::unique_ptr<Session> makeNotifyingSession() {
        auto services = fakeServices(desk);
        services.notifier = std::make_unique<DBusNotifier>(false);
        return std::make_unique<Session>(std::move(services));
    }

    // A take of two songs that is recorded and ends, by itself or by the user's stop, then is analysed.
    void recordTwoSongs(Session& session, bool bySelf) {
        desk->recorded = writeTake("played.wav", {10, 12});
        session.startRecording(false);
        desk->shared.gated = false;
        desk->shared.frames = 48000 * 40;
        // More than twenty seconds of silence end the take by itself.
        desk->shared.lastLoudFrame = 48000 * (bySelf ? 19 : 39);
        session.recording().tick();
        if (!bySelf) session.stopRecording();
        ASSERT_TRUE(waitFor([&] { return session.phase() == Phase::review; }));
    }

    void exportAll(Session& session) {
        session.exportTo();
        ASSERT_TRUE(waitFor([&] { return session.phase() == Phase::done; }));
    }

    PrivateBus bus;
};

TEST_F(Notifications, TheServerAndThePortalShowTheTextsAndTheirButtonRunsTheAction) {
    const struct {
        bool sandboxed;
        const char* service;
        std::string shown;
    } cases[] = {
        {false, "--notifications",
         "NOTIFY Tidemark|com.orvane.Tidemark|3 recordings exported|2024-03-05 0907|action,Show in "
         "Folder|com.orvane.Tidemark"},
        {true, "--portal", "PORTAL-NOTIFY 3 recordings exported|2024-03-05 0907|Show in Folder:action|"},
    };
    for (const auto& c : cases) {
        BackgroundProgram services({FAKE_DESKTOP_SERVICES, c.service, "--press"});
        ASSERT_EQ(services.readLine(10s), "ready");
        DBusNotifier notifier(c.sandboxed);
        int pressed = 0;
        notifier.post("3 recordings exported", "2024-03-05 0907", "Show in Folder",
                      [&pressed] { ++pressed; });
        EXPECT_EQ(next(services), c.shown);
        EXPECT_TRUE(waitFor([&] { return pressed == 1; }, 20)) << c.service;
        // Without a button there is nothing to press.
        notifier.post("Recording stopped", "2 recordings found");
        EXPECT_NE(next(services), std::nullopt);
        waitFor([] { return false; }, 0.3);
        EXPECT_EQ(pressed, 1) << c.service;
    }
}

TEST_F(Notifications, WithoutAServerNothingIsShownAndALaterServerIsFound) {
    DBusNotifier notifier(false);
    bool pressed = false;
    notifier.post("Recording stopped", "2 recordings found", "Show in Folder",
                  [&pressed] { pressed = true; });
    waitFor([] { return false; }, 0.5);
    EXPECT_FALSE(pressed);

    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--notifications", "--press"});
    ASSERT_EQ(services.readLine(10s), "ready");
    notifier.post("Recording stopped", "2 recordings found", "Show in Folder",
                  [&pressed] { pressed = true; });
    EXPECT_EQ(next(services),
              "NOTIFY Tidemark|com.orvane.Tidemark|Recording stopped|2 recordings found|action,Show in "
              "Folder|com.orvane.Tidemark");
    EXPECT_TRUE(waitFor([&] { return pressed; }, 20));
}

// Only what happens without the user, and only while the window is behind others: the export that comes
// after each case is always told, so a line before it is one the case should not have sent.
TEST_F(Notifications, ATakeThatStoppedByItselfIsToldOnlyWhileTheWindowIsBehind) {
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--notifications"});
    ASSERT_EQ(services.readLine(10s), "ready");
    const struct {
        bool bySelf;
        bool windowActive;
        bool told;
    } cases[] = {
        {true, false, true},
        {true, true, false},
        {false, false, false},
    };
    for (const auto& c : cases) {
        const auto session = makeNotifyingSession();
        session->setWindowActive(c.windowActive);
        recordTwoSongs(*session, c.bySelf);
        if (c.told) {
            EXPECT_EQ(next(services), "NOTIFY Tidemark|com.orvane.Tidemark|Recording stopped|2 recordings "
                                      "found|default,|com.orvane.Tidemark");
        }
        session->setWindowActive(false);
        exportAll(*session);
        const auto line = next(services);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->starts_with("NOTIFY Tidemark|com.orvane.Tidemark|2 recordings exported|")) << *line;
    }
}

TEST_F(Notifications, AnExportToldBehindTheWindowShowsItsFolderWhenPressed) {
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--notifications", "--press"});
    ASSERT_EQ(services.readLine(10s), "ready");
    L::forced = "de";
    const auto session = makeNotifyingSession();
    recordTwoSongs(*session, false);
    exportAll(*session);
    const auto folder = session->exporter().folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(next(services), "NOTIFY Tidemark|com.orvane.Tidemark|2 Aufnahmen exportiert|" +
                                  folder->filename().string() +
                                  "|action,Im Ordner zeigen,default,|com.orvane.Tidemark");
    const std::string reveal = "reveal " + folder->string();
    EXPECT_TRUE(waitFor([&] { return std::count(desk->calls.begin(), desk->calls.end(), reveal) == 1; }, 20));
}

TEST_F(Notifications, AnExportWhileTheWindowIsActiveIsNotTold) {
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--notifications"});
    ASSERT_EQ(services.readLine(10s), "ready");
    const auto session = makeNotifyingSession();
    session->setWindowActive(true);
    recordTwoSongs(*session, true);
    exportAll(*session);
    // A take recorded after it, stopped by itself behind the window, is the first thing told.
    session->setWindowActive(false);
    session->reset();
    recordTwoSongs(*session, true);
    EXPECT_EQ(next(services), "NOTIFY Tidemark|com.orvane.Tidemark|Recording stopped|2 recordings "
                              "found|default,|com.orvane.Tidemark");
}

// A click on a notification of the session, with a button or without, asks for the window, on the
// server and through the portal alike.
TEST_F(Notifications, AClickOnANotificationBringsTheWindow) {
    for (const bool sandboxed : {false, true}) {
        BackgroundProgram services(
            {FAKE_DESKTOP_SERVICES, sandboxed ? "--portal" : "--notifications", "--click"});
        ASSERT_EQ(services.readLine(10s), "ready");
        auto fake = fakeServices(desk);
        fake.notifier = std::make_unique<DBusNotifier>(sandboxed);
        Session session(std::move(fake));
        int wanted = 0;
        QObject::connect(&session, &Session::windowWanted, [&wanted] { ++wanted; });
        recordTwoSongs(session, true);
        const auto told = next(services);
        ASSERT_TRUE(told);
        EXPECT_TRUE(told->ends_with(sandboxed ? "|default" : "|default,|com.orvane.Tidemark")) << *told;
        EXPECT_TRUE(waitFor([&] { return wanted == 1; }, 20)) << (sandboxed ? "portal" : "server");
        // The button of the export's notification shows the folder; a click on it still brings the window.
        exportAll(session);
        ASSERT_TRUE(next(services));
        EXPECT_TRUE(waitFor([&] { return wanted == 2; }, 20)) << (sandboxed ? "portal" : "server");
        EXPECT_EQ(std::count_if(desk->calls.begin(), desk->calls.end(),
                                [](const std::string& call) { return call.starts_with("reveal "); }),
                  0);
    }
}

// A screenshot run records and exports behind a window that is never shown, and tells the desktop nothing:
// the first notification after it is the test's own.
TEST_F(Notifications, AScreenshotRunNotifiesNothing) {
    BackgroundProgram services({FAKE_DESKTOP_SERVICES, "--notifications"});
    ASSERT_EQ(services.readLine(10s), "ready");
    const auto result = runTidemark({"--lang", "en", "--shot", (dir / "shots").string()},
                                    {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(std::filesystem::exists(dir / "shots" / "5-done-en.png"));
    DBusNotifier notifier(false);
    notifier.post("after", "the run");
    EXPECT_EQ(next(services), "NOTIFY Tidemark|com.orvane.Tidemark|after|the run||com.orvane.Tidemark");
}

} // namespace
