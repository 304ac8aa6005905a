#pragma once

#include <QString>
#include <QStringList>

// Where the desktop puts a window's buttons, for a window that draws its own: the names ("close",
// "minimise") on each side, in their order from left to right. Buttons the desktop does not show are
// left out, except close: a window without a title bar of the desktop's would have no way to close.
struct WindowButtonLayout {
    QStringList left;
    QStringList right{QStringLiteral("minimise"), QStringLiteral("close")};

    bool operator==(const WindowButtonLayout&) const = default;
};

// GNOME's `button-layout` ("appmenu:minimize,close", "close,minimize:"). Without a colon, or empty, it
// says nothing and the default stays.
WindowButtonLayout gnomeButtonLayout(const QString& setting);
// KDE's ButtonsOnLeft and ButtonsOnRight, one letter a button ("X" close, "I" minimise).
WindowButtonLayout kdeButtonLayout(const QString& onLeft, const QString& onRight);

// The layout of the desktop this runs on: KDE's own setting on KDE (kwinrc in the user's configuration
// folder), else the settings portal's GNOME `button-layout`, else the default. Asks the portal
// synchronously, for at most half a second: it is read once, before the window is shown.
WindowButtonLayout desktopWindowButtonLayout();
