// The window with the keyboard alone, on a session with fake services, offscreen: Tab and Shift+Tab walk
// every control of a screen in reading order, Space and Return work the focused control, Escape leaves a
// popup, and the menus open without a pointer.

#include "support/window_fixture.h"

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace {

class KeyboardWindow : public WindowTest {
  protected:
    QString focused() {
        const QQuickItem* item = ui.window().activeFocusItem();
        return item ? item->objectName() : QString();
    }

    // The object names the focus visits, `count` presses of `key`, joined for a readable failure.
    std::string walk(int count, Qt::Key key = Qt::Key_Tab) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            ui.key(key);
            names << focused();
        }
        return names.join(", ").toStdString();
    }
    // The same from the window's first control on.
    std::string walkFrom(const QString& first, int count) {
        ui.item(first)->forceActiveFocus(Qt::TabFocusReason);
        return first.toStdString() + ", " + walk(count - 1);
    }
    static std::string joined(const QStringList& names) { return names.join(", ").toStdString(); }

    // Tabs until the control of that name (its `nth` occurrence) has the focus.
    bool tabTo(const QString& name, int nth = 1) {
        for (int i = 0, seen = 0; i < 60; ++i) {
            ui.key(Qt::Key_Tab);
            if (focused() == name && ++seen == nth) return true;
        }
        return false;
    }

    bool ringShown(const QString& name) {
        const QQuickItem* control = ui.item(name);
        for (QQuickItem* child : control->childItems())
            if (child->inherits("QQuickRectangle") &&
                child->property("control").value<QQuickItem*>() == control)
                return child->isVisible();
        return false;
    }

    bool menuOpen(const char* name) {
        const QObject* menu = ui.window().findChild<QObject*>(name);
        return menu && menu->property("visible").toBool();
    }
};

} // namespace

// Each screen's controls in the order a reader meets them, and back again with Shift+Tab.
TEST_F(KeyboardWindow, TabWalksEveryControlOfEachScreenInOrder) {
    // The window buttons at the header's right end, where the desktop puts them unless it says otherwise.
    const QStringList windowButtons{"minimiseButton", "closeButton"};
    EXPECT_EQ(walk(4), joined(QStringList{"settingsButton"} + windowButtons + QStringList{"recordButton"}));
    EXPECT_EQ(walk(1), "settingsButton") << "the order wraps round";
    EXPECT_EQ(walk(3, Qt::Key_Backtab), "recordButton, closeButton, minimiseButton");

    reviewSongs({9, 9});
    const QStringList songs{"previewButton", "nameField",  "removeButton", "previewButton",
                            "nameField",     "joinButton", "removeButton"};
    const QStringList card{"masterSwitch", "chip:natural", "chip:warm", "chip:bright",
                           "chip:false",   "chip:true",    "chip:wav",  "chip:m4a",
                           "chip:flac",    "chip:opus",    "chip:mp3",  "exportButton"};
    // The file names are typed after the songs they name.
    EXPECT_EQ(walkFrom("newTakeButton", 24),
              joined(QStringList{"newTakeButton", "settingsButton"} + windowButtons + songs +
                     QStringList{"namesField"} + card));

    setenv("TIDEMARK_EXPORT_DIR", (dir / "exports").c_str(), 1);
    session->exportTo(QString::fromStdString((dir / "exports").string()));
    ASSERT_TRUE(waitFor([&] { return session->phase() == Session::Phase::done; }));
    EXPECT_EQ(walkFrom("settingsButton", 6), joined(QStringList{"settingsButton"} + windowButtons +
                                                    QStringList{"showButton", "backButton", "againButton"}));
    unsetenv("TIDEMARK_EXPORT_DIR");
}

// The ring shows on the control the keyboard reached, never on one the pointer pressed.
TEST_F(KeyboardWindow, TheFocusRingFollowsTheKeyboardOnly) {
    reviewSongs({9});
    EXPECT_FALSE(ringShown("chip:warm"));
    ui.click("chip:warm");
    EXPECT_FALSE(ringShown("chip:warm"));
    ASSERT_TRUE(tabTo("chip:warm"));
    EXPECT_TRUE(ringShown("chip:warm"));
    ui.key(Qt::Key_Tab);
    EXPECT_FALSE(ringShown("chip:warm"));
    EXPECT_TRUE(ringShown("chip:bright"));
}

// Space and Return work the focused control, not the window's shortcut for the same key.
TEST_F(KeyboardWindow, SpaceAndReturnActOnTheFocusedControl) {
    reviewSongs({9, 9});
    struct Case {
        QString control;
        Qt::Key key;
        std::function<bool()> done;
    };
    const std::vector<Case> cases{
        {"chip:warm", Qt::Key_Space, [&] { return session->settings().masterTone() == "warm"; }},
        {"chip:bright", Qt::Key_Return, [&] { return session->settings().masterTone() == "bright"; }},
        {"chip:true", Qt::Key_Enter, [&] { return session->settings().masterLoud(); }},
        {"chip:flac", Qt::Key_Space, [&] { return session->settings().formatName() == "flac"; }},
        {"masterSwitch", Qt::Key_Return, [&] { return !session->settings().masterEnabled(); }},
        {"masterSwitch", Qt::Key_Space, [&] { return session->settings().masterEnabled(); }},
    };
    for (const auto& c : cases) {
        ui.window().contentItem()->forceActiveFocus();
        ASSERT_TRUE(tabTo(c.control)) << c.control.toStdString();
        ui.key(c.key);
        EXPECT_TRUE(c.done()) << c.control.toStdString() << " " << c.key;
    }
    // Return on the focused remove button removes that song; it does not export.
    ui.window().contentItem()->forceActiveFocus();
    ASSERT_TRUE(tabTo("removeButton", 2));
    ui.key(Qt::Key_Return);
    EXPECT_EQ(session->phase(), Session::Phase::review);
    EXPECT_EQ(session->review().songs().size(), 1);
    // Return on the focused new-take button asks; Escape leaves the question and keeps the songs.
    ui.window().contentItem()->forceActiveFocus();
    ASSERT_TRUE(tabTo("newTakeButton"));
    ui.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return ui.shown("discardQuestion"); }, 2));
    ui.key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !ui.shown("discardQuestion"); }, 2));
    EXPECT_EQ(session->phase(), Session::Phase::review);
    EXPECT_EQ(session->review().songs().size(), 1);
    // Inside the question the keyboard reaches its buttons: Tab, Tab, Space cancels.
    ASSERT_TRUE(tabTo("newTakeButton"));
    ui.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return ui.shown("discardQuestion"); }, 2));
    EXPECT_EQ(walk(2), "discardYes, discardCancel");
    ui.key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !ui.shown("discardQuestion"); }, 2));
    EXPECT_EQ(session->phase(), Session::Phase::review);
}

// On the record screen Space records while no control has the focus, and works the focused one otherwise.
TEST_F(KeyboardWindow, SpaceRecordsUnlessAControlHasTheFocus) {
    ASSERT_TRUE(tabTo("recordButton"));
    ui.key(Qt::Key_Space);
    EXPECT_EQ(session->phase(), Session::Phase::recording);
    ui.key(Qt::Key_Return);
    EXPECT_EQ(session->phase(), Session::Phase::idle);

    ui.window().contentItem()->forceActiveFocus();
    ASSERT_TRUE(tabTo("settingsButton"));
    ui.key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return menuOpen("settingsMenu"); }, 2));
    EXPECT_EQ(session->phase(), Session::Phase::idle);
    ui.key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !menuOpen("settingsMenu"); }, 2));
}

// The settings menu from the focused "⋯" (Return, then arrows), the application's menu from the Menu key
// and Shift+F10; Escape closes each.
TEST_F(KeyboardWindow, MenusOpenAndCloseFromTheKeyboard) {
    ASSERT_TRUE(tabTo("settingsButton"));
    ui.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return menuOpen("settingsMenu"); }, 2));
    const bool autoStop = session->settings().autoStop();
    // Down from the top: the two sources, then automatic stop.
    for (int i = 0; i < 3; ++i) ui.key(Qt::Key_Down);
    ui.key(Qt::Key_Return);
    EXPECT_NE(session->settings().autoStop(), autoStop);
    ASSERT_TRUE(waitFor([&] { return !menuOpen("settingsMenu"); }, 2));

    for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Menu, {}}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        ui.key(key, modifiers);
        ASSERT_TRUE(waitFor([&] { return menuOpen("appMenu"); }, 2)) << key;
        ui.key(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !menuOpen("appMenu"); }, 2)) << key;
    }
}
