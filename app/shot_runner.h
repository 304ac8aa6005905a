#pragma once

#include "app/shot_capture.h"
#include "session/session_services.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

class QQuickWindow;
class Session;

// Renders the window in each phase of a session into PNG files, without a person at the machine. The
// session runs on the run's own services: a capture whose levels the run sets, no player and no desktop.
// Each stage drives it through its operations as a user would (a take that waits, then plays; a sample
// take opened, analysed, renamed and exported into a temporary folder), and once the session has reached
// the stage's phase, 0.6 s later the window's content is written as "<stage>-<language code>.png".
// Quits the application after the last stage.
class ShotRunner : public QObject {
  public:
    // The services of a screenshot run, on `capture`.
    static SessionServices services(ShotCapture*& capture);

    ShotRunner(Session& session, ShotCapture& capture, QQuickWindow& window, std::filesystem::path folder);

    void start();

  private:
    struct Stage {
        QString name;
        std::function<void()> action;
        std::function<bool()> reached = [] { return true; };
        std::function<void()> thenDo = [] {}; // once reached, before the image
    };

    std::vector<Stage> stages();
    void runStage();
    void waitForStage();
    void takeImage();

    Session& session_;
    ShotCapture& capture_;
    QQuickWindow& window_;
    std::filesystem::path folder_;
    QTemporaryDir work_; // the sample take and its export
    QString code_;       // of the language at the start of the run, in every file name
    std::vector<Stage> stages_;
    size_t next_ = 0;
    QTimer poll_;
    QTimer delay_;
};
