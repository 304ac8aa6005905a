#pragma once

#include "platform/notifier.h"

#include <QObject>
#include <QVariantList>
#include <cstdint>
#include <deque>
#include <map>

// Notifications through org.freedesktop.Notifications, or, in a sandbox, through the desktop portal's
// Notification interface, which is the one a sandboxed program may reach. Every call is asynchronous;
// a button press comes back as the service's ActionInvoked signal.
class DBusNotifier final : public QObject, public Notifier {
    Q_OBJECT

  public:
    // `sandboxed`: post through the portal. By default, whether this process runs in a Flatpak sandbox.
    explicit DBusNotifier(bool sandboxed = runsSandboxed(), QObject* parent = nullptr);
    ~DBusNotifier() override;

    void post(const QString& summary, const QString& body, const QString& actionLabel = {},
              std::function<void()> action = nullptr, std::function<void()> clicked = nullptr) override;

    static bool runsSandboxed();

  private slots:
    // org.freedesktop.Notifications
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);
    // org.freedesktop.portal.Notification
    void portalActionInvoked(const QString& id, const QString& actionKey, const QVariantList& parameter);

  private:
    // What a notification's button and a click on it run; either may be empty.
    struct Answers {
        std::function<void()> button, clicked;
        void run(const QString& actionKey) const;
    };

    void postToService(const QString& summary, const QString& body, const QString& actionLabel,
                       Answers answers);
    void postToPortal(const QString& summary, const QString& body, const QString& actionLabel,
                      Answers answers);

    bool sandboxed_;
    QObject replies_;                 // context of the pending replies: they die with this
    std::map<uint, Answers> actions_; // by the service's notification id, while shown
    // Presses of ids whose Notify answer had not been handled yet: a press that overtakes the answer is
    // not lost. Presses of other programs' notifications land here too, so only the last few are kept.
    std::deque<std::pair<uint, QString>> earlyPresses_; // id and action key
    std::map<QString, Answers> portalActions_;          // by our own notification id
    uint64_t portalPosts_ = 0;
};
