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

namespace {

const QString serviceName = QStringLiteral("com.orvane.Tidemark");
const QString objectPath = QStringLiteral("/com/orvane/Tidemark");
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
// The holder answers from its event loop; one that does not answer within this time is not waited for.
constexpr int answerTimeMs = 10000;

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

    void ActivateAction(const QString& name, const QVariantList&, const QVariantMap&) {
        emit instance_->actionWanted(name);
    }

  private:
    DBusApplicationInstance* instance_;
};

DBusApplicationInstance::DBusApplicationInstance(QObject* parent) : ApplicationInstance(parent) {
    new ApplicationAdaptor(this); // owned by this object, as Qt's adaptors are
}

DBusApplicationInstance::~DBusApplicationInstance() {
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

ApplicationInstance::Start DBusApplicationInstance::claim(const std::optional<std::filesystem::path>& file) {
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
    const QDBusMessage answer = bus.call(call, QDBus::Block, answerTimeMs);
    return answer.type() == QDBusMessage::ReplyMessage ? Start::handedOver : Start::alone;
}

#include "dbus_application_instance.moc"
