#pragma once

#include "nowplaying/title_mark.h"
#include "session/session_services.h"
#include "session/take_export.h"
#include "session/take_recording.h"
#include "session/take_review.h"
#include "session/user_settings.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class TaskPool;

// The phase of the work, from waiting to record to an export done, and the one message the window shows.
// It owns the parts that hold the state of each phase (the user's settings, the take while recording,
// the review of its songs and their export), hands each what it needs, and moves the phase when a part
// reports back. Everything lives on the main thread; background work hands its results to its part.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(UserSettings* settings READ settingsObject CONSTANT)
    Q_PROPERTY(TakeRecording* recording READ recordingObject CONSTANT)
    Q_PROPERTY(TakeReview* review READ reviewObject CONSTANT)
    Q_PROPERTY(TakeExport* exporter READ exporterObject CONSTANT)

  public:
    enum class Phase { idle, recording, analyzing, review, exporting, done };
    Q_ENUM(Phase)

    explicit Session(SessionServices services, SessionLaunch launch = {}, QObject* parent = nullptr);
    // Waits for a background task under way; its result is dropped.
    ~Session() override;

    Phase phase() const { return phase_; }
    QString phaseName() const;
    const QString& message() const { return message_; } // empty: none
    UserSettings& settings() { return settings_; }
    TakeRecording& recording() { return recording_; }
    TakeReview& review() { return review_; }
    TakeExport& exporter() { return exporter_; }
    const TakeReview& review() const { return review_; }
    const TakeExport& exporter() const { return exporter_; }
    // The titles the songs of the next analysis are named by.
    void setTitleMarks(std::vector<TitleMark> marks) { titleMarks_ = std::move(marks); }

    Q_INVOKABLE void startRecording(bool quiet);
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void armIfIdle();
    Q_INVOKABLE void reset();
    // Analysis of a take file into songs, then the review.
    Q_INVOKABLE void analyze(const QString& file);
    Q_INVOKABLE void exportTo(const QString& folder = {});
    // The done screen's way back: the review of the same songs with the same settings.
    Q_INVOKABLE void backToReview();

  signals:
    void phaseChanged();
    void messageChanged();

  private:
    UserSettings* settingsObject() { return &settings_; }
    TakeRecording* recordingObject() { return &recording_; }
    TakeReview* reviewObject() { return &review_; }
    TakeExport* exporterObject() { return &exporter_; }
    void setPhase(Phase phase);
    void setMessage(const QString& message);
    void retryArm();
    void analysed(bool found);
    // Removes the take file this session recorded, if any. Nothing else is ever removed: a file opened for
    // review (or exported from the command line) belongs to the user.
    void discardRecordedTake();

    SessionServices services_;
    std::unique_ptr<TaskPool> pool_; // emptied first of all when the session goes
    std::unique_ptr<QSocketNotifier> wake_;
    UserSettings settings_;
    TakeRecording recording_;
    TakeReview review_;
    TakeExport exporter_;
    Phase phase_ = Phase::idle;
    QString message_;
    std::vector<TitleMark> titleMarks_;
    std::optional<std::filesystem::path> recordedTake_; // the last take recorded here, until the next one
    QTimer armRetry_;
};
