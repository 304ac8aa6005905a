#pragma once

#include "platform/desktop.h"

#include <QDBusObjectPath>
#include <QObject>
#include <cstdint>
#include <optional>

// The desktop's services over D-Bus and its programs: the sleep inhibitor of the desktop portal (else of
// the screen saver), the file manager's ShowItems (else the URL opener on the folder itself), and the
// sound settings of GNOME, KDE or pavucontrol. Every D-Bus call is asynchronous; programs are started
// with argument lists, detached.
class DBusDesktop final : public Desktop {
  public:
    DBusDesktop();
    ~DBusDesktop() override;

    void inhibitSleep(const QString& reason) override;
    void releaseSleep() override;
    void revealFolder(const std::filesystem::path& folder) override;
    void openFolder(const std::filesystem::path& folder) override;
    void openSoundSettings() override;

  private:
    void inhibitWithScreenSaver(const QString& reason, uint64_t request);
    void released();

    QObject replies_;      // context of the pending replies: they die with this object
    uint64_t request_ = 0; // counts inhibit requests; a reply to an old one is released at once
    bool wanted_ = false;
    std::optional<QDBusObjectPath> portalHandle_;
    std::optional<uint32_t> screenSaverCookie_;
};
