#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

// The window program runs once in the user's session: the first one started claims that place, and one
// started later hands its request (bring the window forward, or open a take in it) to the first and ends.
class ApplicationInstance : public QObject {
    Q_OBJECT

  public:
    // What another program (the desktop's actions, a key bound to "tidemark --toggle") asks of the
    // recording.
    enum class RecordingRequest { start, stop, toggle };
    enum class RecordingAnswer {
        started,
        stopped,
        unchanged,    // started already, or nothing to stop
        busy,         // not on the record screen: a take is analysed, reviewed or exported
        lastTakeKept, // the take of an earlier run is offered: the window asks before it is removed
        cannotStart,  // the capture could not start: the window says why
    };
    enum class Start {
        first,      // this program holds the place: what later ones ask arrives through the signals
        handedOver, // another program holds it and has taken the request: this one ends
        alone,      // no session to share (no bus), or the holder did not answer: this one runs by itself
    };

    using QObject::QObject;

    // Claims the place, or hands the request to the program that holds it: `file` to open (none: only
    // bring the window forward).
    virtual Start claim(const std::optional<std::filesystem::path>& file) = 0;
    // The same with a request for the recording in place of a file: handed to the holder, or left to this
    // program when it holds the place.
    virtual Start claim(RecordingRequest request) = 0;

    // Answers the requests for the recording that reach the holder; set by the window.
    std::function<RecordingAnswer(RecordingRequest)> recordingControl;

  signals:
    // Bring the window forward.
    void activateWanted();
    // Bring the window forward and open `file` in it.
    void openWanted(const std::filesystem::path& file);
    // A named action the desktop offers for the program (bring the window forward, then do it).
    void actionWanted(const QString& name);
};
