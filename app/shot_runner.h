#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

class QQuickWindow;
class Session;

// Renders the window in each phase of a session into PNG files, without a person at the machine: each
// stage sets the session's published fields to staged values, and 0.6 s later the window's content is
// written as "<stage>-<language code>.png". Nothing is recorded, analysed or exported. Quits the
// application after the last stage.
class ShotRunner : public QObject {
  public:
    // `languageChanged` is what the shell runs after a change of the interface language.
    ShotRunner(Session& session, QQuickWindow& window, std::filesystem::path folder,
               std::function<void()> languageChanged);

    void start();

  private:
    struct Stage {
        QString name;
        std::function<void()> action;
    };

    std::vector<Stage> stages();
    void runStage();
    void takeImage();

    Session& session_;
    QQuickWindow& window_;
    std::filesystem::path folder_;
    std::function<void()> languageChanged_;
    QString code_; // of the language at the start of the run, in every file name
    std::vector<Stage> stages_;
    size_t next_ = 0;
    QTimer delay_;
};
