/*
 * Walks the portal through a chain in which each step starts from the answer to the one before.
 * bind subscribes to the lasting signals and registers the app id, createSession asks for a
 * session, sessionAnswered stores its handle and calls bindShortcut, and bindingAnswered reads the
 * keys granted. Both portal methods go through request, which pairs the call with a one-off
 * Response signal. sessionHandle_ is the shared state: while it is empty, activated and
 * shortcutsChanged drop what they receive, and afterwards they accept signals for that session
 * alone.
 */
#include "platform/global_shortcut_portal.h"

#include "platform/desktop_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

// One entry of the portal's shortcut lists, a(sa{sv}): the shortcut's id and what is said about it.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
// Lets the struct travel inside a QVariant, as bindShortcut needs when it wraps the list as a call
// argument.
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order they were written; D-Bus structures carry no field names, so both
// operators must change together.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString shortcutId = QStringLiteral("toggle-recording");
// Written as the portal expects a trigger: modifiers in capitals joined by "+", then the key.
const QString suggestedTrigger = QStringLiteral("CTRL+ALT+r");

// The portal's answer to a request that succeeded.
constexpr uint responseSuccess = 0;

// The last element of a request's or session's object path: the portal predicts the paths from the
// caller's unique name, with its dots as underscores and without its colon.
QString callerElement() {
    // A unique name of ":1.42" becomes "1_42".
    QString name = QDBusConnection::sessionBus().baseService();
    return name.remove(QLatin1Char(':')).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// The token must equal the handle_token sent with the call, or the subscription listens on a path
// where no answer comes. For ":1.42" and "tidemark_bind" the path ends in
// "/request/1_42/tidemark_bind".
QString requestPath(const QString& token) {
    return DesktopPortal::path + QStringLiteral("/request/") + callerElement() + QLatin1Char('/') + token;
}

} // namespace

GlobalShortcutPortal::GlobalShortcutPortal(QString appId, QObject* parent)
    : GlobalShortcut(parent), appId_(std::move(appId)) {
    // Qt can marshal a custom type only once its operators are registered, and the list needs its
    // own registration besides the element's.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

void GlobalShortcutPortal::bind(const QString& description) {
    // Kept because bindShortcut uses it only after the session's answer has arrived.
    description_ = description;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        markUnavailable();
        return;
    }
    // The slot takes the whole message, so the handlers check the argument count and types
    // themselves.
    bus.connect(DesktopPortal::service, DesktopPortal::path, shortcutsInterface, QStringLiteral("Activated"),
                this, SLOT(activated(QDBusMessage)));
    bus.connect(DesktopPortal::service, DesktopPortal::path, shortcutsInterface,
                QStringLiteral("ShortcutsChanged"), this, SLOT(shortcutsChanged(QDBusMessage)));
    // The registry must hear of the app id before any other call to the portal; a portal without one
    // answers with an error, and the session is opened all the same.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        DesktopPortal::service, DesktopPortal::path, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    registration << appId_ << QVariantMap{};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(registration), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        // Deleted later, not at once, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        createSession();
    });
}

void GlobalShortcutPortal::createSession() {
    const QString token = QStringLiteral("tidemark_session");
    request(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("handle_token"), token},
                         {QStringLiteral("session_handle_token"), QStringLiteral("tidemark")}}},
            token, SLOT(sessionAnswered(QDBusMessage)));
}

void GlobalShortcutPortal::sessionAnswered(const QDBusMessage& response) {
    const QList<QVariant> arguments = response.arguments();
    // The size test comes first, so that a short message never reaches at(0) or at(1).
    if (arguments.size() < 2 || arguments.at(0).toUInt() != responseSuccess) {
        markUnavailable();
        return;
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
    sessionHandle_ = results.value(QStringLiteral("session_handle")).toString();
    // A missing key also ends here, since value() then gives an invalid variant whose string is
    // empty.
    if (sessionHandle_.isEmpty()) {
        markUnavailable();
        return;
    }
    bindShortcut();
}

void GlobalShortcutPortal::bindShortcut() {
    const QString token = QStringLiteral("tidemark_bind");
    const QList<PortalShortcut> shortcuts{{shortcutId,
                                           {{QStringLiteral("description"), description_},
                                            {QStringLiteral("preferred_trigger"), suggestedTrigger}}}};
    // The handle is kept as a string but must go out as an object path, a D-Bus type of its own; a
    // plain string would change the call's signature.
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(sessionHandle_)), QVariant::fromValue(shortcuts), QString(),
             QVariantMap{{QStringLiteral("handle_token"), token}}},
            token, SLOT(bindingAnswered(QDBusMessage)));
}

void GlobalShortcutPortal::bindingAnswered(const QDBusMessage& response) {
    const QList<QVariant> arguments = response.arguments();
    // A person who declined the keys keeps the session: the desktop's settings may bind them later, and
    // ShortcutsChanged then says so.
    if (arguments.size() < 2 || arguments.at(0).toUInt() != responseSuccess) return;
    showTriggerIn(qdbus_cast<QVariantMap>(arguments.at(1)).value(QStringLiteral("shortcuts")));
}

void GlobalShortcutPortal::activated(const QDBusMessage& signal) {
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() < 2 || sessionHandle_.isEmpty()) return;
    // The signal names the session it belongs to; one for a different session must not count as a
    // press.
    if (arguments.at(0).value<QDBusObjectPath>().path() != sessionHandle_) return;
    if (arguments.at(1).toString() == shortcutId) emit pressed();
}

void GlobalShortcutPortal::shortcutsChanged(const QDBusMessage& signal) {
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() < 2 || sessionHandle_.isEmpty()) return;
    if (arguments.at(0).value<QDBusObjectPath>().path() != sessionHandle_) return;
    showTriggerIn(arguments.at(1));
}

void GlobalShortcutPortal::showTriggerIn(const QVariant& shortcuts) {
    // Qt leaves a nested a(sa{sv}) undecoded as a QDBusArgument. Anything else, including the
    // invalid variant from an answer without "shortcuts", leaves the trigger as it was, as does a
    // list without this shortcut's id.
    if (!shortcuts.canConvert<QDBusArgument>()) return;
    for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>()))
        if (shortcut.id == shortcutId)
            setTrigger(shortcut.properties.value(QStringLiteral("trigger_description")).toString());
}

void GlobalShortcutPortal::request(const QString& method, const QVariantList& arguments, const QString& token,
                                   const char* slot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString path = requestPath(token);
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    const QString response = QStringLiteral("Response");
    bus.connect(DesktopPortal::service, path, requestInterface, response, this, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::path,
                                                       shortcutsInterface, method);
    call.setArguments(arguments);
    // This watches only the method's own reply; the outcome arrives separately through the
    // Response signal.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, path, requestInterface, response, slot] {
                watcher->deleteLater();
                // A good reply only means the request was accepted, so the subscription has to
                // stay for the Response.
                if (!watcher->isError()) return;
                // Disconnecting takes the same service, path, interface, signal and slot as
                // connecting, hence the captures. The slot is held as a bare pointer, so it must
                // outlive the call, as the literals from SLOT do.
                QDBusConnection::sessionBus().disconnect(DesktopPortal::service, path, requestInterface,
                                                         response, this, slot);
                markUnavailable();
            });
}
