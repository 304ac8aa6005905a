/*
 * Holds off sleep, shows folders and opens the sound settings, mostly by session-bus calls that
 * are sent without waiting for the answer. An inhibit request goes to the desktop portal and, if
 * that fails, to the screen saver; whichever grants it, the reply handler stores what is needed to
 * undo it. The handlers check request_ and wanted_, since either may have changed while the answer
 * was on its way. Releasing goes through one method for both services.
 */
#include "platform/dbus_desktop.h"

#include "platform/desktop_portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr uint32_t inhibitSuspend = 4;
// Flags of the portal's Inhibit call, sent combined: 4 | 8 = 12.
constexpr uint32_t inhibitIdle = 8;
// A call unanswered for this long finishes as an error, which is what starts the fallbacks below.
constexpr int answerTimeMs = 5000;

// The settings programs that hold a sound panel, in the order they are tried.
struct SettingsProgram {
    const char* program;
    QStringList arguments;
};
const SettingsProgram soundSettings[] = {
    {"gnome-control-center", {QStringLiteral("sound")}},
    {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
    {"systemsettings5", {QStringLiteral("kcm_pulseaudio")}},
    {"pavucontrol", {}},
};

QDBusPendingCall callAsync(const QString& service, const QString& path, const QString& interface,
                           const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(message, answerTimeMs);
}

// False when the program is not installed.
bool startDetached(const QString& program, const QStringList& arguments) {
    const QString found = QStandardPaths::findExecutable(program);
    return !found.isEmpty() && QProcess::startDetached(found, arguments);
}

} // namespace

DBusDesktop::DBusDesktop() = default;

DBusDesktop::~DBusDesktop() {
    releaseSleep();
}

// A new request first gives up the old one. Say request 1 is still unanswered when this runs
// again: request_ becomes 2, so when the answer to 1 comes, 1 != 2 and its grant is closed.
void DBusDesktop::inhibitSleep(const QString& reason) {
    releaseSleep();
    wanted_ = true;
    const uint64_t request = ++request_;
    const auto call = callAsync(DesktopPortal::service, DesktopPortal::path,
                                QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"),
                                {QString(), inhibitSuspend | inhibitIdle, QVariantMap{{"reason", reason}}});
    auto* watcher = new QDBusPendingCallWatcher(call, &replies_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies_,
                     [this, reason, request](auto* w) {
                         w->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *w;
                         if (reply.isError()) {
                             // A request that was released or replaced meanwhile must not fall
                             // back, or it would take a screen saver inhibitor nobody wants.
                             if (request == request_ && wanted_) inhibitWithScreenSaver(reason, request);
                             return;
                         }
                         // Stored before the check, because released() closes only what is stored
                         // here.
                         portalHandle_ = reply.value();
                         if (request != request_ || !wanted_) released();
                     });
}

void DBusDesktop::inhibitWithScreenSaver(const QString& reason, uint64_t request) {
    const auto call = callAsync(screenSaverService, screenSaverPath, screenSaverService,
                                QStringLiteral("Inhibit"), {QStringLiteral("Tidemark"), reason});
    auto* watcher = new QDBusPendingCallWatcher(call, &replies_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies_, [this, request](auto* w) {
        w->deleteLater();
        const QDBusPendingReply<uint32_t> reply = *w;
        // Neither service: the desktop has nothing to inhibit, which is no error.
        if (reply.isError()) return;
        screenSaverCookie_ = reply.value();
        if (request != request_ || !wanted_) released();
    });
}

void DBusDesktop::releaseSleep() {
    // A release leaves request_ as it is, so this flag alone tells a reply still on its way that
    // its grant is to be given back.
    wanted_ = false;
    released();
}

// Gives back whatever inhibitor is held; one not yet granted is given back when its answer comes.
void DBusDesktop::released() {
    if (portalHandle_) {
        callAsync(DesktopPortal::service, portalHandle_->path(),
                  QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"), {});
        // Emptied so that a second release, such as the destructor's, sends nothing.
        portalHandle_.reset();
    }
    if (screenSaverCookie_) {
        callAsync(screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("UnInhibit"),
                  {*screenSaverCookie_});
        screenSaverCookie_.reset();
    }
}

void DBusDesktop::revealFolder(const std::filesystem::path& folder) {
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString();
    const auto call = callAsync(QStringLiteral("org.freedesktop.FileManager1"),
                                QStringLiteral("/org/freedesktop/FileManager1"),
                                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"),
                                {QStringList{uri}, QString()});
    auto* watcher = new QDBusPendingCallWatcher(call, &replies_);
    // The folder is captured by value: the method has returned by the time the answer comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies_, [this, folder](auto* w) {
        w->deleteLater();
        if (QDBusPendingReply<>(*w).isError()) openFolder(folder);
    });
}

void DBusDesktop::openFolder(const std::filesystem::path& folder) {
    startDetached(QStringLiteral("xdg-open"),
                  {QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString()});
}

// Programs that are not found or do not start are passed over; with only pavucontrol installed,
// the first three tries return false and the fourth ends the loop.
void DBusDesktop::openSoundSettings() {
    for (const auto& [program, arguments] : soundSettings)
        if (startDetached(QLatin1String(program), arguments)) return;
}
