#include "app/core_application.h"
#include "app/service_modes.h"
#include "platform/dbus_application_instance.h"

#include <QProcess>
#include <cstdio>

namespace {

using Answer = ApplicationInstance::RecordingAnswer;
using Reply = DBusApplicationInstance::Reply;

// The window runs on by itself: it is started in a session of its own, its output nowhere, so that a
// script that reads this line sees the end of it at once.
bool launchRecordingWindow() {
    QProcess window;
    window.setProgram(QCoreApplication::applicationFilePath());
    window.setArguments({QStringLiteral("--record-start")});
    window.setStandardInputFile(QProcess::nullDevice());
    window.setStandardOutputFile(QProcess::nullDevice());
    window.setStandardErrorFile(QProcess::nullDevice());
    return window.startDetached();
}

int printAnswer(Answer answer) {
    switch (answer) {
    case Answer::started:
        std::printf("TOGGLE started\n");
        return 0;
    case Answer::stopped:
        std::printf("TOGGLE stopped\n");
        return 0;
    case Answer::unchanged:
        std::printf("TOGGLE unchanged\n");
        return 0;
    case Answer::busy:
        std::printf("TOGGLE refused: the window is not on the record screen\n");
        return 2;
    case Answer::lastTakeKept:
        std::printf("TOGGLE refused: the window offers the last take of an earlier run and asks before a new "
                    "take removes it\n");
        return 2;
    case Answer::cannotStart:
        std::printf("TOGGLE failed: the recording could not start; the window says why\n");
        return 2;
    }
    return 2;
}

} // namespace

int runToggleMode() {
    // The session bus connection wants an application object.
    const auto application = makeCoreApplication();
    const Reply reply = DBusApplicationInstance::askRecording(ApplicationInstance::RecordingRequest::toggle);
    switch (reply.reach) {
    case Reply::Reach::answered:
        return printAnswer(reply.answer);
    case Reply::Reach::noWindow:
        if (!launchRecordingWindow()) {
            std::printf("TOGGLE failed: the window could not be started\n");
            return 2;
        }
        std::printf("TOGGLE launched\n");
        return 0;
    case Reply::Reach::noAnswer:
        break;
    }
    std::printf("TOGGLE failed: the window did not answer: %s\n", reply.error.toUtf8().constData());
    return 2;
}
