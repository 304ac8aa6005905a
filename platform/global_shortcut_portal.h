#pragma once

#include "platform/global_shortcut.h"

#include <QDBusMessage>
#include <QString>

// The shortcut through the desktop's GlobalShortcuts portal: it registers the app id where the portal keeps
// a registry of programs outside a sandbox, opens a session, binds the one shortcut in it with the keys it
// suggests, and passes on the presses and the keys the desktop reports. Without the portal (no portal
// service, or one without that interface, or a refusal) the shortcut is marked unavailable. Every call is
// asynchronous; the answers arrive on the event loop of the thread that called `bind`.
class GlobalShortcutPortal final : public GlobalShortcut {
    Q_OBJECT

  public:
    explicit GlobalShortcutPortal(QString appId, QObject* parent = nullptr);

    // Starts binding; once only. `description`: how the desktop's settings list the shortcut.
    void bind(const QString& description);

  private slots:
    void sessionAnswered(const QDBusMessage& response);
    void bindingAnswered(const QDBusMessage& response);
    void activated(const QDBusMessage& signal);
    void shortcutsChanged(const QDBusMessage& signal);

  private:
    void createSession();
    void bindShortcut();
    // A request whose Response signal arrives at `slot`: subscribed before the call, so that an answer
    // quicker than the call's own reply is not lost. Failing calls mark the shortcut unavailable.
    void request(const QString& method, const QVariantList& arguments, const QString& token,
                 const char* slot);
    void showTriggerIn(const QVariant& shortcuts);

    QString appId_;
    QString description_;
    QString sessionHandle_;
};
