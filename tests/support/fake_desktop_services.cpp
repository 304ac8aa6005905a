// The desktop's services on the session bus, as small as the session needs them: the portal's sleep
// inhibitor with its request objects and its notifications, the screen saver's inhibitor, the file
// manager's ShowItems and the notification server. Each call received is printed as one line.
//
//   fake_desktop_services [--portal] [--screensaver] [--file-manager] [--notifications] [--press|--click]
//                         [--button-layout LAYOUT]
//
// With --press, the user presses the first button of every notification as soon as it is shown; with
// --click, the user clicks the notification itself (its default action), where it has one. With
// --button-layout, the portal's settings hold GNOME's window button layout, as a variant in a variant as
// older portals answer Read.
// It prints "ready" once its names are on the bus.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <utility>

namespace {

// Flushed at once, because output to a pipe is otherwise held back until a buffer fills, and a
// reader waiting for the line would wait on. Callers print before they reply, so whoever has the
// reply can already read the line.
void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Serves the calls of all the services through one object, told apart by interface and member. The
// path matters only for closing a request, which prints it, and for signals, which go out from the
// path that was called.
class Services : public QDBusVirtualObject {
  public:
    enum class Answer { none, press, click };
    Services(Answer answer, QString buttonLayout) : answer_(answer), buttonLayout_(std::move(buttonLayout)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // value() gives an invalid QVariant past the end, so a call with too few arguments prints
        // empty fields instead of failing an assertion.
        const auto arguments = message.arguments();
        // A call that names no interface becomes ".Member" and matches no branch.
        const QString call = message.interface() + QLatin1Char('.') + message.member();
        if (call == QLatin1String("org.freedesktop.portal.Settings.Read")) {
            say(QStringLiteral("SETTING %1 %2")
                    .arg(arguments.value(0).toString(), arguments.value(1).toString()));
            // Tested for null, not for empty: a layout that is set but empty is still a setting
            // and gets an answer.
            if (arguments.value(0) == QLatin1String("org.gnome.desktop.wm.preferences") &&
                arguments.value(1) == QLatin1String("button-layout") && !buttonLayout_.isNull())
                connection.send(message.createReply(
                    QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(buttonLayout_))))));
            else
                connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             QStringLiteral("Requested setting not found")));
        } else if (call == QLatin1String("org.freedesktop.portal.Inhibit.Inhibit")) {
            // A map arrives as a QDBusArgument that is not yet unpacked, so it needs qdbus_cast;
            // plain strings and string lists do not.
            const auto options = qdbus_cast<QVariantMap>(arguments.value(2));
            say(QStringLiteral("INHIBIT %1 %2")
                    .arg(arguments.value(1).toUInt())
                    .arg(options.value("reason").toString()));
            // The first request gets a path ending in "t1". No object is registered for it: the
            // virtual object covers the paths below the root, so a later Close on it arrives here
            // too.
            const QString handle =
                QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t%1").arg(++requests_);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        } else if (call == QLatin1String("org.freedesktop.portal.Request.Close")) {
            say(QStringLiteral("CLOSE ") + message.path());
            connection.send(message.createReply());
        } else if (call == QLatin1String("org.freedesktop.ScreenSaver.Inhibit")) {
            say(QStringLiteral("SCREENSAVER %1 %2")
                    .arg(arguments.value(0).toString(), arguments.value(1).toString()));
            // The cast sets the type on the bus: without it, the sum would be sent as a signed
            // integer, while the cookie is unsigned.
            connection.send(message.createReply(QVariant::fromValue(uint(40 + ++requests_))));
        } else if (call == QLatin1String("org.freedesktop.ScreenSaver.UnInhibit")) {
            say(QStringLiteral("UNINHIBIT %1").arg(arguments.value(0).toUInt()));
            connection.send(message.createReply());
        } else if (call == QLatin1String("org.freedesktop.FileManager1.ShowItems")) {
            say(QStringLiteral("SHOWITEMS ") + arguments.value(0).toStringList().join(QLatin1Char(' ')));
            connection.send(message.createReply());
        } else if (call == QLatin1String("org.freedesktop.Notifications.Notify")) {
            const auto hints = qdbus_cast<QVariantMap>(arguments.value(6));
            const QStringList actions = arguments.value(5).toStringList();
            // One arg() call with all the strings fills the places in a single pass, so a "%1"
            // inside a title or text is printed as it is. The id to replace and the timeout are
            // left out.
            say(QStringLiteral("NOTIFY %1|%2|%3|%4|%5|%6")
                    .arg(arguments.value(0).toString(), arguments.value(2).toString(),
                         arguments.value(3).toString(), arguments.value(4).toString(),
                         actions.join(QLatin1Char(',')),
                         hints.value(QStringLiteral("desktop-entry")).toString()));
            // Each call gets a new id, also one that asks to replace an earlier notification.
            const uint id = 100 + ++requests_;
            // Sent before the signal below, so that the caller knows the id by the time
            // ActionInvoked names it.
            connection.send(message.createReply(QVariant::fromValue(id)));
            // Actions come in pairs of key and label; "default" is the click on the notification itself.
            QString chosen;
            // Only the first key is looked at: a list that begins with "default" gets no press.
            if (answer_ == Answer::press && !actions.isEmpty() && actions.front() != QLatin1String("default"))
                chosen = actions.front();
            // Keys have even positions and labels odd ones. In "open, Open, default, Show" the
            // position is 2, so it is chosen; a missing "default" gives -1, whose remainder is -1,
            // not 0.
            if (answer_ == Answer::click && actions.indexOf(QStringLiteral("default")) % 2 == 0)
                chosen = QStringLiteral("default");
            if (!chosen.isEmpty())
                emitSignal(connection, message.path(), message.interface(), QStringLiteral("ActionInvoked"),
                           {id, chosen});
        } else if (call == QLatin1String("org.freedesktop.portal.Notification.AddNotification")) {
            const auto notification = qdbus_cast<QVariantMap>(arguments.value(1));
            QStringList buttons;
            QString firstAction;
            for (const QVariantMap& button :
                 qdbus_cast<QList<QVariantMap>>(notification.value(QStringLiteral("buttons")))) {
                const QString action = button.value(QStringLiteral("action")).toString();
                // The first action that is not empty is kept, for the press below.
                if (firstAction.isEmpty()) firstAction = action;
                buttons << button.value(QStringLiteral("label")).toString() + QLatin1Char(':') + action;
            }
            const QString defaultAction = notification.value(QStringLiteral("default-action")).toString();
            say(QStringLiteral("PORTAL-NOTIFY %1|%2|%3|%4")
                    .arg(notification.value(QStringLiteral("title")).toString(),
                         notification.value(QStringLiteral("body")).toString(),
                         buttons.join(QLatin1Char(',')), defaultAction));
            connection.send(message.createReply());
            // The portal's signal carries the id the caller chose itself, the action and a list of
            // parameters, empty here. A notification without a matching action stays unanswered.
            const QString chosen = answer_ == Answer::press   ? firstAction
                                   : answer_ == Answer::click ? defaultAction
                                                              : QString();
            if (!chosen.isEmpty())
                emitSignal(connection, message.path(), message.interface(), QStringLiteral("ActionInvoked"),
                           {arguments.value(0).toString(), chosen, QVariant::fromValue(QVariantList{})});
        } else {
            // Leaves the call to Qt, which answers it itself where it can, or else with an error.
            return false;
        }
        return true;
    }

    // Describes no interfaces; calls work all the same, since they are matched by name and not
    // against this text.
    QString introspect(const QString&) const override { return {}; }

  private:
    static void emitSignal(const QDBusConnection& connection, const QString& path, const QString& interface,
                           const QString& name, const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        connection.send(signal);
    }

    Answer answer_;
    QString buttonLayout_; // null: the portal has no such setting
    // One count for inhibitors and notifications together, so the numbers depend on the order of
    // calls: a portal Inhibit, a screen saver Inhibit and a Notify give "t1", 42 and 103.
    int requests_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Ends this program when its parent ends, in place of any parent-death signal it was started
    // with.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication application(argc, argv);
    // Needed before the buttons of a portal notification, a list of maps, can be unpacked.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    const auto arguments = application.arguments();
    const qsizetype layoutAt = arguments.indexOf(QStringLiteral("--button-layout"));
    // With both options given, the press wins. A missing layout option gives -1 and leaves the
    // layout null.
    Services services(arguments.contains(QStringLiteral("--press"))   ? Services::Answer::press
                      : arguments.contains(QStringLiteral("--click")) ? Services::Answer::click
                                                                      : Services::Answer::none,
                      layoutAt > 0 && layoutAt + 1 < arguments.size() ? arguments[layoutAt + 1] : QString());
    auto bus = QDBusConnection::sessionBus();
    // Registered before any name is taken, so that a call sent as soon as a name appears finds the
    // object.
    if (!bus.registerVirtualObject(QStringLiteral("/"), &services, QDBusConnection::SubPath)) return 1;
    // Takes one bus name for each service option. An unknown option, or a layout option without
    // its value, ends the program with 2; a bus or name that cannot be had ends it with 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name;
        if (arguments[i] == QLatin1String("--portal"))
            name = QStringLiteral("org.freedesktop.portal.Desktop");
        else if (arguments[i] == QLatin1String("--screensaver"))
            name = QStringLiteral("org.freedesktop.ScreenSaver");
        else if (arguments[i] == QLatin1String("--file-manager"))
            name = QStringLiteral("org.freedesktop.FileManager1");
        else if (arguments[i] == QLatin1String("--notifications"))
            name = QStringLiteral("org.freedesktop.Notifications");
        else if (arguments[i] == QLatin1String("--press") || arguments[i] == QLatin1String("--click"))
            continue;
        else if (arguments[i] == QLatin1String("--button-layout") && i + 1 < arguments.size()) {
            // Steps over the value, which would otherwise be read as an option.
            ++i;
            continue;
        } else
            return 2;
        // Taken over from a real service the bus started for an earlier call, as the portal front end
        // is where it is installed; that service allows it.
        const auto registered =
            bus.interface()->registerService(name, QDBusConnectionInterface::ReplaceExistingService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (registered.value() != QDBusConnectionInterface::ServiceRegistered) return 1;
    }
    // Printed only after the last name is taken; a test that waits for this line can call the
    // chosen services at once.
    say(QStringLiteral("ready"));
    return application.exec();
}
