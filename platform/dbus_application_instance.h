#pragma once

#include "platform/application_instance.h"

class QDBusMessage;

// The place of the one window program on the session bus: the well-known name of the program's id
// ("com.orvane.Tidemark", as its desktop file is named) with the desktop's application interface
// (org.freedesktop.Application: Activate, Open, ActivateAction) on its object path. A program that finds
// the name taken calls Activate, or Open with its file as a file:// URI, on the holder. The recording is
// asked for through ActivateAction ("start-recording", "stop-recording", "toggle-recording", the desktop
// file's actions) or, with the holder's answer, through Control of com.orvane.Tidemark.Recording.
class DBusApplicationInstance final : public ApplicationInstance {
    Q_OBJECT

  public:
    explicit DBusApplicationInstance(QObject* parent = nullptr);
    ~DBusApplicationInstance() override;

    Start claim(const std::optional<std::filesystem::path>& file) override;
    Start claim(RecordingRequest request) override;

    // What the program that holds the name answers to `request`, for a program that never takes the name.
    struct Reply {
        enum class Reach { answered, noWindow, noAnswer } reach;
        RecordingAnswer answer = RecordingAnswer::unchanged;
        QString error = {}; // when the holder did not answer
    };
    static Reply askRecording(RecordingRequest request);

  private:
    Start handOver(const QDBusMessage& call);

    bool registered_ = false;
};
