#include "platform/mpris_now_playing.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int answerTimeMs = 2000;

const QString busPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Every question is sent before any answer is awaited, and every answer is awaited against the same
// deadline, so a player that hangs costs the whole query no more than the deadline once.
// At least 1 ms: a time-out of 0 would not mean "already too late" to every layer below.
int msLeft(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
}

QDBusPendingCall askProperties(const QDBusConnection& bus, const QString& player, const QString& method,
                               const QVariantList& arguments, const QDeadlineTimer& deadline) {
    auto message = QDBusMessage::createMethodCall(player, playerPath, propertiesInterface, method);
    message.setArguments(arguments);
    return bus.asyncCall(message, msLeft(deadline));
}

QStringList playerNames(const QDBusConnection& bus, const QDeadlineTimer& deadline) {
    const auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const auto reply = bus.call(message, QDBus::Block, msLeft(deadline));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QStringList players;
    for (const auto& name : reply.arguments().constFirst().toStringList())
        if (name.startsWith(busPrefix) && name.size() > busPrefix.size()) players.append(name);
    // The bus lists names in no particular order; sorted, "the first player" stays the same poll to poll.
    players.sort();
    return players;
}

// An a{sv} from a reply or from inside a variant; anything else reads as empty.
QVariantMap propertyMap(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) return value.toMap();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return {};
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::MapType) return {};
    return qdbus_cast<QVariantMap>(argument);
}

std::optional<QVariantMap> awaitPlayerProperties(QDBusPendingCall& call) {
    call.waitForFinished();
    const auto reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return propertyMap(reply.arguments().constFirst());
}

QString awaitString(QDBusPendingCall& call) {
    call.waitForFinished();
    const auto reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const auto value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

// Every field ends up on one line of "--nowplaying", and titles in song names, so tabs and line breaks
// become spaces.
QString withoutLineBreaks(QString text) {
    for (const QChar breakCharacter : {QChar(u'\t'), QChar(u'\n'), QChar(u'\r')})
        text.replace(breakCharacter, u' ');
    return text;
}

std::string trimmedLine(const QString& text) {
    return withoutLineBreaks(text).trimmed().toStdString();
}

QString textOf(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

// xesam:artist is a list of names; some players send one plain string.
QString artistOf(const QVariant& value) {
    QStringList names;
    if (value.metaType() == QMetaType::fromType<QStringList>())
        names = value.toStringList();
    else if (value.metaType() == QMetaType::fromType<QDBusArgument>() &&
             value.value<QDBusArgument>().currentSignature() == QLatin1String("as"))
        names = qdbus_cast<QStringList>(value);
    else
        return textOf(value);
    QStringList kept;
    for (const auto& name : names)
        if (const auto trimmed = name.trimmed(); !trimmed.isEmpty()) kept.append(trimmed);
    return kept.join(QStringLiteral(", "));
}

// mpris:length is in microseconds and should be an int64; any number type is taken. Other types, and
// values that are no length (negative, not finite, as some players send for streams), mean unknown.
double secondsOf(const QVariant& length) {
    switch (length.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double: {
        const double seconds = length.toDouble() / 1e6;
        return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    }
    default:
        return 0.0;
    }
}

// xesam:trackNumber is an int32; any whole number type is taken. Anything else, or a number below 1,
// means none.
int trackNumberOf(const QVariant& number) {
    switch (number.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qlonglong value = number.toLongLong();
        return value >= 1 && value <= INT32_MAX ? static_cast<int>(value) : 0;
    }
    default:
        return 0;
    }
}

// mpris:artUrl as a local file: a file:// URL or a plain absolute path. Anything on the network, or of a
// scheme the program cannot read, is no cover: nothing is ever fetched.
std::string coverFileOf(const QVariant& artUrl) {
    const QString text = textOf(artUrl).trimmed();
    if (text.startsWith(u'/')) return text.toStdString();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return {};
    return url.toLocalFile().toStdString();
}

// The player part of the bus name: "org.mpris.MediaPlayer2.vlc.instance42" gives "vlc".
QString clientOfBusName(const QString& name) {
    const auto rest = name.mid(busPrefix.size());
    const auto instance = rest.indexOf(QLatin1String(".instance"));
    return instance < 0 ? rest : rest.left(instance);
}

// Qt 6.4 gives its D-Bus types their ids on first use; when a reply is taken apart on the bus's own
// thread before that, Qt prints "invalid type" warnings on standard error (QTBUG-108822), which the
// modes must keep empty. Naming the types first avoids it.
void registerBusTypes() {
    [[maybe_unused]] static const bool registered = [] {
        qRegisterMetaType<QDBusArgument>();
        qRegisterMetaType<QDBusVariant>();
        qRegisterMetaType<QDBusObjectPath>();
        qRegisterMetaType<QDBusSignature>();
        return true;
    }();
}

struct PlayerQuery {
    QString name;
    QDBusPendingCall properties;   // GetAll of the player interface
    QDBusPendingCall desktopEntry; // Get of the root interface's DesktopEntry
};

} // namespace

std::optional<NowPlayingInfo> MprisNowPlaying::read() {
    const QDeadlineTimer deadline(answerTimeMs);
    registerBusTypes();
    const auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;

    std::vector<PlayerQuery> queries;
    for (const auto& name : playerNames(bus, deadline))
        queries.push_back({name,
                           askProperties(bus, name, QStringLiteral("GetAll"), {playerInterface}, deadline),
                           askProperties(bus, name, QStringLiteral("Get"),
                                         {rootInterface, QStringLiteral("DesktopEntry")}, deadline)});

    // The first player that plays, else the first that answered at all.
    PlayerQuery* chosen = nullptr;
    QVariantMap chosenProperties;
    for (auto& query : queries) {
        const auto properties = awaitPlayerProperties(query.properties);
        if (!properties) continue;
        const bool playing =
            textOf(properties->value(QStringLiteral("PlaybackStatus"))) == QLatin1String("Playing");
        if (!chosen || playing) {
            chosen = &query;
            chosenProperties = *properties;
        }
        if (playing) break;
    }
    if (!chosen) return std::nullopt;

    const auto metadata = propertyMap(chosenProperties.value(QStringLiteral("Metadata")));
    NowPlayingInfo info;
    info.title = trimmedLine(textOf(metadata.value(QStringLiteral("xesam:title"))));
    if (info.title.empty()) return std::nullopt;
    info.artist = trimmedLine(artistOf(metadata.value(QStringLiteral("xesam:artist"))));
    info.album = trimmedLine(textOf(metadata.value(QStringLiteral("xesam:album"))));
    info.trackNumber = trackNumberOf(metadata.value(QStringLiteral("xesam:trackNumber")));
    info.cover = coverFileOf(metadata.value(QStringLiteral("mpris:artUrl")));
    info.duration = secondsOf(metadata.value(QStringLiteral("mpris:length")));
    const auto desktopEntry = awaitString(chosen->desktopEntry);
    info.client = withoutLineBreaks(desktopEntry.isEmpty() ? clientOfBusName(chosen->name) : desktopEntry)
                      .toStdString();
    info.playing =
        textOf(chosenProperties.value(QStringLiteral("PlaybackStatus"))) == QLatin1String("Playing");
    return info;
}
