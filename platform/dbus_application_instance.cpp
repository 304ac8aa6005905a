#include "platform/dbus_application_instance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <optional>
#include <utility>

namespace {

const QString serviceName = QStringLiteral("com.orvane.Tidemark");
const QString objectPath = QStringLiteral("/com/orvane/Tidemark");
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
const QString recordingInterface = QStringLiteral("com.orvane.Tidemark.Recording");
// The holder answers from its event loop; one that does not answer within this time is not waited for.
constexpr int answerTimeMs = 10000;

using RecordingRequest = ApplicationInstance::RecordingRequest;
using RecordingAnswer = ApplicationInstance::RecordingAnswer;

// The action names are the desktop file's.
constexpr std::array<std::pair<RecordingRequest, const char*>, 3> actionNames{{
    {RecordingRequest::start, "start-recording"},
    {RecordingRequest::stop, "stop-recording"},
    {RecordingRequest::toggle, "toggle-recording"},
}};

constexpr std::array<std::pair<RecordingAnswer, const char*>, 6> answerNames{{
    {RecordingAnswer::started, "started"},
    {RecordingAnswer::stopped, "stopped"},
    {RecordingAnswer::unchanged, "unchanged"},
    {RecordingAnswer::busy, "busy"},
    {RecordingAnswer::lastTakeKept, "last-take-kept"},
    {RecordingAnswer::cannotStart, "cannot-start"},
}};

template <typename Value, std::size_t size>
std::optional<Value> valueNamed(const std::array<std::pair<Value, const char*>, size>& names,
                                const QString& name) {
    for (const auto& [value, valueName] : names)
        if (name == QLatin1String(valueName)) return value;
    return std::nullopt;
}

template <typename Value, std::size_t size>
QString nameOf(const std::array<std::pair<Value, const char*>, size>& names, Value value) {
    for (const auto& [named, name] : names)
        if (named == value) return QString::fromLatin1(name);
    return {};
}

} // namespace

// Main thread: calls from the bus arrive through the event loop.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    explicit ApplicationAdaptor(DBusApplicationInstance* instance)
        : QDBusAbstractAdaptor(instance), instance_(instance) {}

  public slots:
    void Activate(const QVariantMap&) { emit instance_->activateWanted(); }

    // Only local files are taken: a take is read from the disk.
    void Open(const QStringList& uris, const QVariantMap&) {
        bool opened = false;
        for (const QString& uri : uris) {
            const QUrl url(uri);
            if (!url.isLocalFile() || opened) continue;
            emit instance_->openWanted(url.toLocalFile().toStdString());
            opened = true;
        }
        if (!opened) emit instance_->activateWanted();
    }

    // A request for the recording leaves the window where it is: it comes from a key pressed in another
    // program, or from the launcher's menu.
    void ActivateAction(const QString& name, const QVariantList&, const QVariantMap&) {
        const auto request = valueNamed(actionNames, name);
        if (request && instance_->recordingControl)
            instance_->recordingControl(*request);
        else
            emit instance_->actionWanted(name);
    }

  private:
    DBusApplicationInstance* instance_;
};

// Main thread, as the one above: the same requests with the window's answer, for "tidemark --toggle".
class RecordingAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.orvane.Tidemark.Recording")

  public:
    explicit RecordingAdaptor(DBusApplicationInstance* instance)
        : QDBusAbstractAdaptor(instance), instance_(instance) {}

  public slots:
    // The answer's name, or "unknown" for an action that is none of the recording's.
    QString Control(const QString& action) {
        const auto request = valueNamed(actionNames, action);
        if (!request || !instance_->recordingControl) return QStringLiteral("unknown");
        return nameOf(answerNames, instance_->recordingControl(*request));
    }

  private:
    DBusApplicationInstance* instance_;
};

DBusApplicationInstance::DBusApplicationInstance(QObject* parent) : ApplicationInstance(parent) {
    // Owned by this object, as Qt's adaptors are.
    new ApplicationAdaptor(this);
    new RecordingAdaptor(this);
}

DBusApplicationInstance::~DBusApplicationInstance() {
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

ApplicationInstance::Start DBusApplicationInstance::claim(const std::optional<std::filesystem::path>& file) {
    QDBusMessage call;
    if (file) {
        call = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                              QStringLiteral("Open"));
        const QString absolute = QFileInfo(QString::fromStdString(file->string())).absoluteFilePath();
        call.setArguments({QStringList{QUrl::fromLocalFile(absolute).toString()}, QVariantMap{}});
    } else {
        call = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                              QStringLiteral("Activate"));
        call.setArguments({QVariantMap{}});
    }
    return handOver(call);
}

ApplicationInstance::Start DBusApplicationInstance::claim(RecordingRequest request) {
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                                       QStringLiteral("ActivateAction"));
    call.setArguments({nameOf(actionNames, request), QVariantList{}, QVariantMap{}});
    return handOver(call);
}

ApplicationInstance::Start DBusApplicationInstance::handOver(const QDBusMessage& call) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return Start::alone;
    // The object is there before the name, so that a call that comes as soon as the name is taken finds
    // it.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) return Start::alone;
    const auto reply =
        bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        registered_ = true;
        return Start::first;
    }
    bus.unregisterObject(objectPath);
    if (!reply.isValid()) return Start::alone;
    const QDBusMessage answer = bus.call(call, QDBus::Block, answerTimeMs);
    return answer.type() == QDBusMessage::ReplyMessage ? Start::handedOver : Start::alone;
}

DBusApplicationInstance::Reply DBusApplicationInstance::askRecording(RecordingRequest request) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return {.reach = Reply::Reach::noAnswer, .error = QStringLiteral("no session bus")};
    // Asked first, so that the bus never starts a window of its own for the call: one launched for a
    // request starts with it.
    if (!bus.interface()->isServiceRegistered(serviceName).value()) return {.reach = Reply::Reach::noWindow};
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, recordingInterface,
                                                       QStringLiteral("Control"));
    call.setAutoStartService(false);
    call.setArguments({nameOf(actionNames, request)});
    const QDBusMessage answer = bus.call(call, QDBus::Block, answerTimeMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1)
        return {.reach = Reply::Reach::noAnswer, .error = answer.errorMessage()};
    const QString name = answer.arguments().front().toString();
    const auto recordingAnswer = valueNamed(answerNames, name);
    if (!recordingAnswer)
        return {.reach = Reply::Reach::noAnswer, .error = QStringLiteral("the answer \"%1\"").arg(name)};
    return {.reach = Reply::Reach::answered, .answer = *recordingAnswer};
}

#include "dbus_application_instance.moc"
