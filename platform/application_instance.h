#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>

// The window program runs once in the user's session: the first one started claims that place, and one
// started later hands its request (bring the window forward, or open a take in it) to the first and ends.
class ApplicationInstance : public QObject {
    Q_OBJECT

  public:
    enum class Start {
        first,      // this program holds the place: what later ones ask arrives through the signals
        handedOver, // another program holds it and has taken the request: this one ends
        alone,      // no session to share (no bus), or the holder did not answer: this one runs by itself
    };

    using QObject::QObject;

    // Claims the place, or hands the request to the program that holds it: `file` to open (none: only
    // bring the window forward).
    virtual Start claim(const std::optional<std::filesystem::path>& file) = 0;

  signals:
    // Bring the window forward.
    void activateWanted();
    // Bring the window forward and open `file` in it.
    void openWanted(const std::filesystem::path& file);
    // A named action the desktop offers for the program (bring the window forward, then do it).
    void actionWanted(const QString& name);
};
