#include "app/desktop_app.h"

#include "app/arguments.h"
#include "app/desktop_services.h"
#include "app/display_check.h"
#include "app/quit_signals.h"
#include "app/recording_control.h"
#include "app/shortcut_refusal.h"
#include "app/shot_runner.h"
#include "app/title_marks_arguments.h"
#include "app/window_position.h"
#include "platform/dbus_application_instance.h"
#include "platform/dbus_notifier.h"
#include "platform/global_shortcut_portal.h"
#include "session/session.h"
#include "strings/l.h"
#include "ui/main_window.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

Q_IMPORT_QML_PLUGIN(TidemarkPlugin)

namespace {

// With TIDEMARK_REPORT_FIRST_FRAME set, the moment of the first frame on the monotonic clock, for the
// benchmark of how soon the window is there.
void reportFirstFrame() {
    if (!qEnvironmentVariableIsSet("TIDEMARK_REPORT_FIRST_FRAME")) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first frame %.6f\n",
                static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec));
    std::fflush(stdout);
}

} // namespace

int runDesktopApp(int& argc, char** argv) {
    const auto shotFolder = Args::argValue("--shot", 1);
    if (shotFolder) {
        // Screenshots need no display, and come out at twice the window's size, as on a high-density
        // screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", "2");
    } else if (!displayAvailable()) {
        std::printf("tidemark: the window needs a display (Wayland or X11); the diagnostic modes run "
                    "without one\n");
        return 1;
    }

    // Qt Quick's own software renderer draws this small window of flat shapes and text: it starts at once
    // where OpenGL would first start a software rasterizer of its own (half a second on a machine without
    // a graphics card), repaints only what changed (the meters, the clock) and draws exactly what the
    // screenshots show. QT_QUICK_BACKEND still chooses another.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName("Orvane");
    QGuiApplication::setApplicationName("Tidemark");
    QGuiApplication::setApplicationVersion(TIDEMARK_VERSION);
    QGuiApplication::setDesktopFileName("com.orvane.Tidemark");
    QQuickStyle::setStyle("Basic");
    QuitSignals::install();

    // One window in the user's session: a later launch hands its take, or what it asks of the recording,
    // to the first and ends. A screenshot run is a tool of its own and never takes that place.
    using RecordingRequest = ApplicationInstance::RecordingRequest;
    DBusApplicationInstance instance;
    const auto fileToOpen = Args::argValue("--open", 1);
    std::optional<RecordingRequest> recordingRequest;
    if (Args::has("--record-start")) recordingRequest = RecordingRequest::start;
    if (Args::has("--record-stop")) recordingRequest = RecordingRequest::stop;
    if (!shotFolder) {
        const auto start = fileToOpen || !recordingRequest
                               ? instance.claim(fileToOpen ? std::optional<std::filesystem::path>(*fileToOpen)
                                                           : std::nullopt)
                               : instance.claim(*recordingRequest);
        if (start == ApplicationInstance::Start::handedOver) return 0;
    }

    // "--lang" was applied by the entry and wins over the saved language. A screenshot run works on
    // services of its own and never changes what the user saved.
    const bool languageGiven = Args::argValue("--lang", 1).has_value();
    ShotCapture* shotCapture = nullptr;
    SessionServices services = shotFolder ? ShotRunner::services(shotCapture) : desktopServices();
    // The desktop's key for the recording belongs to the one window: a screenshot run shows its own.
    GlobalShortcutPortal* shortcut = nullptr;
    if (!shotFolder) {
        auto portal = std::make_unique<GlobalShortcutPortal>(QGuiApplication::desktopFileName());
        shortcut = portal.get();
        services.shortcut = std::move(portal);
    }
    Session session(std::move(services),
                    {.storesSettings = !shotFolder, .languageFromCommandLine = languageGiven});
    const QString& savedLanguage = session.settings().language();
    if (!languageGiven && !savedLanguage.isEmpty()) L::forced = savedLanguage.toStdString();

    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window =
        loadMainWindow(engine, session, shotFolder ? WindowButtonLayout{} : desktopWindowButtonLayout());
    if (shotFolder) {
        // Without a content view there is nothing to render.
        if (!window) std::_Exit(4);
        ShotRunner shots(session, *shotCapture, *window, *shotFolder);
        shots.start();
        return app.exec();
    }
    if (!window) {
        std::printf("tidemark: the window could not be built\n");
        return 1;
    }

    // What can wait for the window waits for its first frame: the take to open, the work folder's last
    // take, the capture. The take to open is held before the work folder is tidied, which leaves it alone.
    // A take asked for before then (at the launch, or by the desktop as it starts the window for one of its
    // actions) starts once the last take is known, as Space would start it.
    bool begun = false;
    bool recordingWanted = recordingRequest == RecordingRequest::start;
    const auto begin = [&session, &fileToOpen, &begun, &recordingWanted] {
        if (fileToOpen) {
            session.setTitleMarks(titleMarksForTake(*fileToOpen));
            session.analyze(QString::fromStdString(*fileToOpen));
        }
        session.findLastTake();
        if (!fileToOpen) session.armIfIdle();
        begun = true;
        if (recordingWanted) controlRecording(session, RecordingRequest::start);
    };
    instance.recordingControl = [&session, &begun, &recordingWanted](RecordingRequest request) {
        if (begun) return controlRecording(session, request);
        recordingWanted = request != RecordingRequest::stop;
        return recordingWanted ? ApplicationInstance::RecordingAnswer::started
                               : ApplicationInstance::RecordingAnswer::unchanged;
    };
    // With TIDEMARK_OFFSCREEN the window exists but is never shown (a Wayland client cannot place itself
    // off-screen), so it never draws a frame.
    const bool offscreen = qEnvironmentVariableIsSet("TIDEMARK_OFFSCREEN");
    const auto bringForward = [&window, offscreen] {
        if (offscreen) return;
        window->show();
        window->raise();
        window->requestActivate();
    };
    QObject::connect(&instance, &ApplicationInstance::activateWanted, &session, bringForward);
    QObject::connect(&session, &Session::windowWanted, &session, bringForward);
    QObject::connect(&instance, &ApplicationInstance::actionWanted, &session, bringForward);
    QObject::connect(&instance, &ApplicationInstance::openWanted, &session,
                     [&session, bringForward](const std::filesystem::path& file) {
                         bringForward();
                         session.openFile(QString::fromStdString(file.string()));
                     });
    // The desktop's key acts as --toggle does; where it did nothing the person, busy in another program,
    // learns why from a notification.
    DBusNotifier shortcutNotifier;
    QObject::connect(shortcut, &GlobalShortcut::pressed, &session,
                     [&instance, &shortcutNotifier, bringForward] {
                         notifyShortcutRefusal(instance.recordingControl(RecordingRequest::toggle),
                                               shortcutNotifier, bringForward);
                     });
    shortcut->bind(QString::fromStdString(L::s(K::shortcutAction)));
    if (offscreen) {
        begin();
    } else {
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, &session,
            [begin] {
                reportFirstFrame();
                begin();
            },
            Qt::SingleShotConnection);
        WindowPosition::restoreAndTrack(*window);
        bringForward();
    }
    return app.exec();
}
