// The shortcut bound through the real portal front end on a bus of its own, with a desktop backend of the
// test's, and on a bus where no portal offers it.

#include "platform/global_shortcut_portal.h"
#include "support/private_bus.h"
#include "support/qt_events.h"
#include "support/shortcut_portal.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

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
        ShortcutPortal::press("something-else");
        ShortcutPortal::press("toggle-recording");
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
        ShortcutPortal::rebind("Super+F9");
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
