// The shortcut bound through the real portal front end on a bus of its own, with a desktop backend of the
// test's, and on a bus where no portal offers it.

#include "platform/global_shortcut_portal.h"
#include "support/background_program.h"
#include "support/private_bus.h"
#include "support/qt_events.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

const char* const portalFrontEnd = "/usr/libexec/xdg-desktop-portal";

// What a program outside the test's environment would see of `name`, set only while a program starts.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The portal front end with the test's backend as the desktop "tidemarktest" has it: found through the
// portal folder the front end is told of (older front ends) and through XDG_DATA_DIRS with a portals.conf
// (newer ones).
class ShortcutPortal {
  public:
    explicit ShortcutPortal(const TempDir& dir) {
        const auto portals = dir / "xdg-desktop-portal" / "portals";
        std::filesystem::create_directories(portals);
        writeBytes(portals / "tidemarktest.portal",
                   "[portal]\n"
                   "DBusName=org.freedesktop.impl.portal.desktop.tidemarktest\n"
                   "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
                   "UseIn=tidemarktest\n");
        writeBytes(dir / "xdg-desktop-portal" / "tidemarktest-portals.conf",
                   "[preferred]\ndefault=tidemarktest\n");
        backend_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{SHORTCUT_PORTAL_BACKEND});
        if (backend_->readLine(std::chrono::seconds(10)) != "ready") throw std::runtime_error("no backend");
        const ScopedEnvironment portalDir("XDG_DESKTOP_PORTAL_DIR", portals.string());
        const ScopedEnvironment dataDirs("XDG_DATA_DIRS", dir.path().string());
        const ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "tidemarktest");
        frontEnd_ =
            std::make_unique<BackgroundProgram>(std::vector<std::string>{portalFrontEnd, "--replace"});
        if (!turnEventsUntil([] { return busNameTaken("org.freedesktop.portal.Desktop"); }, 10))
            throw std::runtime_error("no portal front end");
    }

    // The backend's next report of a call it received.
    std::optional<std::string> report() { return backend_->readLine(std::chrono::seconds(5)); }

    // What a person does at the desktop: presses the keys of `id`, binds other keys.
    static void press(const QString& id) { ask(QStringLiteral("Press"), id); }
    static void rebind(const QString& trigger) { ask(QStringLiteral("Rebind"), trigger); }

  private:
    static void ask(const QString& method, const QString& argument) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.impl.portal.desktop.tidemarktest"),
                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.tidemark.test.ShortcutBackend"), method);
        call << argument;
        QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }

    // Stopped in reverse order: the front end before its backend.
    std::unique_ptr<BackgroundProgram> backend_;
    std::unique_ptr<BackgroundProgram> frontEnd_;
};

} // namespace

TEST(GlobalShortcutPortal, BindsTheSuggestedKeysAndPassesOnPressesOfThemAlone) {
    ensureCoreApplication();
    PrivateBus bus;
    TempDir dir;
    ShortcutPortal portal(dir);
    {
        GlobalShortcutPortal shortcut(QStringLiteral("com.orvane.Tidemark"));
        int presses = 0;
        QObject::connect(&shortcut, &GlobalShortcut::pressed, [&presses] { ++presses; });
        shortcut.bind(QStringLiteral("Start or stop recording"));

        ASSERT_TRUE(
            turnEventsUntil([&] { return !shortcut.trigger().isEmpty() || shortcut.unavailable(); }, 10));
        EXPECT_FALSE(shortcut.unavailable());
        EXPECT_EQ(shortcut.trigger(), QStringLiteral("Ctrl+Alt+R"));
        const auto session = portal.report();
        ASSERT_TRUE(session);
        EXPECT_EQ(session->rfind("session ", 0), 0u) << *session;
        EXPECT_EQ(portal.report(),
                  "bind id=toggle-recording description=Start or stop recording preferred=CTRL+ALT+r");

        // Another of the desktop's shortcuts is not ours.
        ShortcutPortal::press(QStringLiteral("something-else"));
        ShortcutPortal::press(QStringLiteral("toggle-recording"));
        ASSERT_TRUE(turnEventsUntil([&] { return presses >= 1; }, 5));
        turnEventsUntil([] { return false; }, 0.2);
        EXPECT_EQ(presses, 1);
    }
    QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
}

TEST(GlobalShortcutPortal, ShowsKeysTheDesktopRebinds) {
    ensureCoreApplication();
    PrivateBus bus;
    TempDir dir;
    ShortcutPortal portal(dir);
    {
        GlobalShortcutPortal shortcut(QStringLiteral("com.orvane.Tidemark"));
        shortcut.bind(QStringLiteral("Start or stop recording"));
        ASSERT_TRUE(turnEventsUntil([&] { return !shortcut.trigger().isEmpty(); }, 10));
        ShortcutPortal::rebind(QStringLiteral("Super+F9"));
        EXPECT_TRUE(turnEventsUntil([&] { return shortcut.trigger() == QStringLiteral("Super+F9"); }, 5));
    }
    QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
}

// A desktop whose portal has no GlobalShortcuts (X11 desktops, GNOME before 48), and one with no portal.
TEST(GlobalShortcutPortal, IsUnavailableWhereNoPortalOffersIt) {
    ensureCoreApplication();
    PrivateBus bus;
    TempDir dir;
    {
        // A bus with no portal at all; the session bus may still start one that knows no backend.
        const ScopedEnvironment portalDir("XDG_DESKTOP_PORTAL_DIR", dir.path().string());
        const ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "tidemarktest");
        GlobalShortcutPortal shortcut(QStringLiteral("com.orvane.Tidemark"));
        shortcut.bind(QStringLiteral("Start or stop recording"));
        EXPECT_TRUE(turnEventsUntil([&] { return shortcut.unavailable(); }, 10));
        EXPECT_TRUE(shortcut.trigger().isEmpty());
    }
    QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
}
