#pragma once

#include "platform/application_instance.h"

// The place of the one window program on the session bus: the well-known name of the program's id
// ("com.orvane.Tidemark", as its desktop file is named) with the desktop's application interface
// (org.freedesktop.Application: Activate, Open, ActivateAction) on its object path. A program that finds
// the name taken calls Activate, or Open with its file as a file:// URI, on the holder.
class DBusApplicationInstance final : public ApplicationInstance {
    Q_OBJECT

  public:
    explicit DBusApplicationInstance(QObject* parent = nullptr);
    ~DBusApplicationInstance() override;

    Start claim(const std::optional<std::filesystem::path>& file) override;

  private:
    bool registered_ = false;
};
