/*
 * Turns the desktop's button setting into the names for each side of a window.
 * desktopWindowButtonLayout() picks one source: the kwinrc file when the environment names KDE,
 * else a blocking call to the settings portal. The text goes through that desktop's parser, which
 * drops buttons it does not know, and then through withClose(). A failed call or a text without a
 * colon gives a default-constructed layout instead.
 */
#include "platform/window_button_layout.h"

#include "platform/desktop_portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString close = QStringLiteral("close");
const QString minimise = QStringLiteral("minimise");

// Close stays somewhere: at the right when the desktop placed it nowhere.
WindowButtonLayout withClose(WindowButtonLayout layout) {
    if (!layout.left.contains(close) && !layout.right.contains(close)) layout.right.append(close);
    return layout;
}

QStringList gnomeSide(const QString& side) {
    QStringList names;
    // Empty parts are skipped, so a side with no text gives an empty list.
    for (const QString& button : side.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = button.trimmed();
        if (name == QLatin1String("close"))
            names.append(close);
        else if (name == QLatin1String("minimize"))
            names.append(minimise);
    }
    return names;
}

QStringList kdeSide(const QString& letters) {
    QStringList names;
    for (const QChar letter : letters) {
        if (letter == QLatin1Char('X'))
            names.append(close);
        else if (letter == QLatin1Char('I'))
            names.append(minimise);
    }
    return names;
}

// The portal's answer to Read is a variant, in older portals a variant in a variant.
QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

WindowButtonLayout gnomeButtonLayout(const QString& setting) {
    const qsizetype colon = setting.indexOf(QLatin1Char(':'));
    // The empty braces keep the struct's own default, minimise and close at the right. A lone ":"
    // does not end here: both sides are then empty and only close is added.
    if (colon < 0) return {};
    // For "appmenu:minimize,close" the colon is at 7: "appmenu" gives nothing for the left, and
    // the text from 8 on gives minimise and close for the right.
    return withClose({gnomeSide(setting.left(colon)), gnomeSide(setting.mid(colon + 1))});
}

WindowButtonLayout kdeButtonLayout(const QString& onLeft, const QString& onRight) {
    return withClose({kdeSide(onLeft), kdeSide(onRight)});
}

WindowButtonLayout desktopWindowButtonLayout() {
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
        QSettings kwin(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/kwinrc"),
                       QSettings::IniFormat);
        kwin.beginGroup(QStringLiteral("org.kde.kdecoration2"));
        // KWin's defaults when the file says nothing.
        return kdeButtonLayout(
            kwin.value(QStringLiteral("ButtonsOnLeft"), QStringLiteral("MS")).toString(),
            kwin.value(QStringLiteral("ButtonsOnRight"), QStringLiteral("HIAX")).toString());
    }
    QDBusMessage read = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path,
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    read << QStringLiteral("org.gnome.desktop.wm.preferences") << QStringLiteral("button-layout");
    // Blocks the calling thread until the answer comes or 500 ms have passed; a timeout comes back
    // as an error message, which the next check turns into the default.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(read, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // An answer that is no text becomes an empty string here, which has no colon and so also ends
    // in the default.
    return gnomeButtonLayout(unwrapped(reply.arguments().constFirst()).toString());
}
