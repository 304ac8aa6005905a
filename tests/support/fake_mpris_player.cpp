// A media player on the session bus that answers the MPRIS property requests with exactly what its command
// line says, for the cases a real player never produces: missing or mistyped fields, a player that hangs,
// artwork files that change under the program's feet.
//
//   fake_mpris_player BUS_NAME [--status TEXT] [--desktop-entry TEXT] [--silent] [--meta KEY TYPE VALUE]...
//                     [--next-track [--meta KEY TYPE VALUE]...]...
//
// TYPE is s (string), as (strings separated by '|'), i (int32), x (int64), t (uint64) or d (double). Each
// --next-track begins the metadata of the track that the player's Next method moves to; Next on the last
// track keeps it. --silent receives every request and never answers. It prints "ready" once the name is on
// the bus.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <csignal>
#include <cstdio>
#include <map>
#include <sys/prctl.h>
#include <utility>
#include <vector>

namespace {

const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

QVariant typedValue(const QString& type, const QString& text) {
    if (type == QLatin1String("as")) return text.split(u'|');
    if (type == QLatin1String("i")) return QVariant::fromValue(text.toInt());
    if (type == QLatin1String("x")) return QVariant::fromValue(text.toLongLong());
    if (type == QLatin1String("t")) return QVariant::fromValue(text.toULongLong());
    if (type == QLatin1String("d")) return text.toDouble();
    return text;
}

class FakePlayer : public QDBusVirtualObject {
  public:
    std::map<QString, QVariantMap> properties; // by interface
    std::vector<QVariantMap> tracks;           // the metadata of each, in playing order
    size_t track = 0;                          // the one playing
    bool silent = false;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == playerInterface && message.member() == QLatin1String("Next")) {
            if (track + 1 < tracks.size())
                properties[playerInterface][QStringLiteral("Metadata")] = tracks[++track];
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties")) return false;
        if (silent) return true;
        const auto arguments = message.arguments();
        const auto interfaceProperties = properties[arguments.value(0).toString()];
        if (message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(interfaceProperties));
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            const auto name = arguments.value(1).toString();
            if (!interfaceProperties.contains(name))
                connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                             QStringLiteral("no such property")));
            else
                connection.send(
                    message.createReply(QVariant::fromValue(QDBusVariant(interfaceProperties[name]))));
            return true;
        }
        return false;
    }

    QString introspect(const QString&) const override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    // A test that dies must not leave its players behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication application(argc, argv);
    const auto arguments = application.arguments();
    if (arguments.size() < 2) return 2;

    FakePlayer player;
    std::vector<QVariantMap> tracks(1);
    bool hasMetadata = false;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const auto& option = arguments[i];
        if (option == QLatin1String("--silent"))
            player.silent = true;
        else if (option == QLatin1String("--status") && i + 1 < arguments.size())
            player.properties[playerInterface][QStringLiteral("PlaybackStatus")] = arguments[++i];
        else if (option == QLatin1String("--desktop-entry") && i + 1 < arguments.size())
            player.properties[rootInterface][QStringLiteral("DesktopEntry")] = arguments[++i];
        else if (option == QLatin1String("--next-track"))
            tracks.emplace_back();
        else if (option == QLatin1String("--meta") && i + 3 < arguments.size()) {
            tracks.back()[arguments[i + 1]] = typedValue(arguments[i + 2], arguments[i + 3]);
            hasMetadata = true;
            i += 3;
        } else
            return 2;
    }
    if (hasMetadata) player.properties[playerInterface][QStringLiteral("Metadata")] = tracks.front();
    player.tracks = std::move(tracks);

    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player) ||
        !bus.registerService(arguments[1]))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
