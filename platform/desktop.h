#pragma once

#include <QString>
#include <filesystem>

// What the session asks of the desktop. Each call returns at once: a desktop that answers slowly or not
// at all never holds up the main thread, and one that lacks a service does nothing, with no error.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Keeps the computer from sleeping or idling until releaseSleep().
    virtual void inhibitSleep(const QString& reason) = 0;
    virtual void releaseSleep() = 0;
    // Shows the folder, selected, in the file manager.
    virtual void revealFolder(const std::filesystem::path& folder) = 0;
    // Opens the folder in the file manager.
    virtual void openFolder(const std::filesystem::path& folder) = 0;
    // Opens the desktop's sound settings, where one of the known settings programs is installed.
    virtual void openSoundSettings() = 0;
};
