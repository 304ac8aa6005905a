#include "app/arguments.h"
#include "app/core_application.h"
#include "app/desktop_services.h"
#include "app/service_modes.h"
#include "app/title_marks_arguments.h"
#include "session/session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

// Turns the event loop in 0.05 s slices while the session stays in `phase`, at most `seconds` long, so its
// main-thread work (the results of its background tasks) proceeds.
void waitWhile(const Session& session, Session::Phase phase, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (session.phase() == phase && clock.elapsed() < seconds * 1000) {
        QEventLoop slice;
        QTimer::singleShot(50, &slice, &QEventLoop::quit);
        slice.exec();
    }
}

} // namespace

int runExportRunMode(const std::string& file, const std::optional<std::string>& folder) {
    const auto app = makeCoreApplication();
    const QString base =
        QString::fromStdString(folder.value_or(std::filesystem::temp_directory_path().string()));
    // Names given for this run are not kept: the window goes on with its own.
    Session session(desktopServices(), SessionLaunch{.storesSettings = false});
    if (const auto names = Args::argValue("--names", 1))
        session.settings().setFileNames(QString::fromStdString(*names));
    session.setTitleMarks(titleMarksForTake(file));
    session.analyze(QString::fromStdString(file));
    waitWhile(session, Session::Phase::analyzing, 60);
    if (session.phase() != Session::Phase::review) {
        std::printf("EXPORTRUN no recordings found\n");
        return 2;
    }
    const double wanted = session.review().totalDuration();
    session.exportTo(base);
    waitWhile(session, Session::Phase::exporting, 300);
    // Why it did not finish, on a line of its own: scripts read the line after it as they always have.
    if (session.phase() != Session::Phase::done && !session.message().isEmpty())
        std::printf("EXPORTRUN failed %s\n", session.message().toUtf8().constData());
    std::printf("EXPORTRUN recordings=%lld wanted=%.3fs phase=%s exported=%d\n",
                static_cast<long long>(session.review().songs().size()), wanted,
                session.phaseName().toUtf8().constData(), session.exporter().count());
    return session.phase() == Session::Phase::done ? 0 : 3;
}
