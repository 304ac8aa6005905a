/*
 * Posts desktop notifications and runs the caller's functions when one is pressed. post() takes
 * one of two routes by sandboxed_, and the constructor listens only to the signals of that same
 * route. On the service route the id comes from the server, so the functions are filed under it
 * when the Notify reply is handled, and a press that arrives earlier waits in earlyPresses_. On
 * the portal route the id is made here, so the functions are filed before the call goes out.
 */
#include "platform/dbus_notifier.h"

#include "platform/desktop_portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Notification");
const QString appId = QStringLiteral("com.orvane.Tidemark");
const QString actionKey = QStringLiteral("action");
// The key both the server and the portal give a click on the notification itself.
const QString clickKey = QStringLiteral("default");
constexpr int answerTimeMs = 5000;
constexpr int serverDecidesTimeout = -1;
constexpr size_t keptEarlyPresses = 8;

QDBusPendingCall callAsync(const QString& destination, const QString& path, const QString& interface,
                           const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(destination, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(message, answerTimeMs);
}

} // namespace

DBusNotifier::DBusNotifier(bool sandboxed, QObject* parent) : QObject(parent), sandboxed_(sandboxed) {
    // The portal's buttons are an array of dictionaries.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    // Signals from any sender: the service may start, or be replaced, after this.
    auto bus = QDBusConnection::sessionBus();
    if (sandboxed_) {
        // SLOT() is matched as text at run time, so its parameter types must be changed together
        // with the slot's declaration.
        bus.connect(QString(), DesktopPortal::path, portalInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(portalActionInvoked(QString, QString, QVariantList)));
    } else {
        bus.connect(QString(), servicePath, service, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(QString(), servicePath, service, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }
}

DBusNotifier::~DBusNotifier() = default;

bool DBusNotifier::runsSandboxed() {
    return QFile::exists(QStringLiteral("/.flatpak-info"));
}

void DBusNotifier::post(const QString& summary, const QString& body, const QString& actionLabel,
                        std::function<void()> action, std::function<void()> clicked) {
    // Without a label there is no button to show, so its function is dropped and the code below
    // need only test the function.
    if (actionLabel.isEmpty()) action = nullptr;
    Answers answers{std::move(action), std::move(clicked)};
    if (sandboxed_)
        postToPortal(summary, body, actionLabel, std::move(answers));
    else
        postToService(summary, body, actionLabel, std::move(answers));
}

void DBusNotifier::Answers::run(const QString& key) const {
    if (key == actionKey && button) button();
    if (key == clickKey && clicked) clicked();
}

void DBusNotifier::postToService(const QString& summary, const QString& body, const QString& actionLabel,
                                 Answers answers) {
    QStringList actions;
    // The list alternates key and label: a button labelled Open adds "action", "Open".
    if (answers.button) actions << actionKey << actionLabel;
    if (answers.clicked) actions << clickKey << QString();
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    // The id 0 replaces no earlier notification; it is a uint because the bus matches arguments by
    // type.
    const auto call = callAsync(
        service, servicePath, service, QStringLiteral("Notify"),
        {QStringLiteral("Tidemark"), uint(0), appId, summary, body, actions, hints, serverDecidesTimeout});
    // With nothing to press, the id in the reply is of no use.
    if (actions.isEmpty()) return;
    auto* watcher = new QDBusPendingCallWatcher(call, &replies_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &replies_,
                     [this, answers = std::move(answers)](auto* w) {
                         w->deleteLater();
                         const QDBusPendingReply<uint> reply = *w;
                         // No service: nothing was shown, so nothing can be pressed.
                         if (reply.isError()) return;
                         const uint id = reply.value();
                         // If the press for id 7 overtook the reply that names 7, it is waiting
                         // here and is answered now; otherwise the functions are filed for a later
                         // press.
                         const auto early =
                             std::find_if(earlyPresses_.begin(), earlyPresses_.end(),
                                          [id](const auto& press) { return press.first == id; });
                         if (early == earlyPresses_.end()) {
                             actions_[id] = answers;
                         } else {
                             const QString key = early->second;
                             earlyPresses_.erase(early);
                             answers.run(key);
                         }
                     });
}

void DBusNotifier::postToPortal(const QString& summary, const QString& body, const QString& actionLabel,
                                Answers answers) {
    const QString id = QStringLiteral("tidemark-%1").arg(++portalPosts_);
    QVariantMap notification{{QStringLiteral("title"), summary}, {QStringLiteral("body"), body}};
    if (answers.button) {
        const QVariantMap button{{QStringLiteral("label"), actionLabel},
                                 {QStringLiteral("action"), actionKey}};
        // Needs the type registration made in the constructor to be sent over the bus.
        notification.insert(QStringLiteral("buttons"), QVariant::fromValue(QList<QVariantMap>{button}));
    }
    if (answers.clicked) notification.insert(QStringLiteral("default-action"), clickKey);
    // Filed before the call, so no press can come ahead of it; after the tests above, since this
    // moves the functions away.
    if (answers.button || answers.clicked) portalActions_[id] = std::move(answers);
    callAsync(DesktopPortal::service, DesktopPortal::path, portalInterface, QStringLiteral("AddNotification"),
              {id, notification});
}

void DBusNotifier::actionInvoked(uint id, const QString& key) {
    // The signal also reports presses on other programs' notifications; those with other keys are
    // dropped here.
    if (key != actionKey && key != clickKey) return;
    const auto found = actions_.find(id);
    if (found == actions_.end()) {
        earlyPresses_.emplace_back(id, key);
        if (earlyPresses_.size() > keptEarlyPresses) earlyPresses_.pop_front();
        return;
    }
    // A copy keeps the functions alive while they run, even if they lead to the entry being
    // erased.
    const Answers answers = found->second;
    answers.run(key);
}

void DBusNotifier::notificationClosed(uint id, uint) {
    // Closings of other programs' notifications arrive too; erasing an id that is not there does
    // nothing.
    actions_.erase(id);
}

void DBusNotifier::portalActionInvoked(const QString& id, const QString& key, const QVariantList&) {
    const auto found = portalActions_.find(id);
    // An unknown id is not kept for later, as ours are filed before posting.
    if (found == portalActions_.end()) return;
    const Answers answers = found->second;
    answers.run(key);
}
