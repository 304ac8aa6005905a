#pragma once

#include "nowplaying/title_mark.h"
#include "session/playing_applications.h"
#include "session/session_folders.h"
#include "session/session_services.h"
#include "session/take_export.h"
#include "session/take_recording.h"
#include "session/take_review.h"
#include "session/user_settings.h"
#include "session/work_folder_files.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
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
    Q_PROPERTY(PlayingApplications* applications READ applicationsObject CONSTANT)
    Q_PROPERTY(GlobalShortcut* shortcut READ shortcut CONSTANT)
    Q_PROPERTY(bool lastTakeOffered READ lastTakeOffered NOTIFY lastTakeChanged)
    Q_PROPERTY(double lastTakeLength READ lastTakeLength NOTIFY lastTakeChanged)
    Q_PROPERTY(bool lastTakeExported READ lastTakeExported NOTIFY lastTakeChanged)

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
    PlayingApplications& applications() { return applications_; }
    GlobalShortcut* shortcut() const { return services_.shortcut.get(); }
    const TakeReview& review() const { return review_; }
    const TakeExport& exporter() const { return exporter_; }
    // The titles the songs of the next analysis are named by.
    void setTitleMarks(std::vector<TitleMark> marks) { titleMarks_ = std::move(marks); }

    // At launch: tidies what earlier runs left in the work folder, and offers the last take they recorded
    // until it is opened or a new recording replaces it. While it is offered, nothing arms by itself.
    void findLastTake(const std::filesystem::path& workDir = SessionFolders::workDir());
    bool lastTakeOffered() const { return lastTake_.has_value(); }
    double lastTakeLength() const { return lastTake_ ? lastTake_->seconds : 0; }
    bool lastTakeExported() const { return lastTake_ && lastTake_->exported; }
    // The offered take, analysed for review as if opened from the command line.
    Q_INVOKABLE void openLastTake();

    // Removes the last take of an earlier run and the one recorded here before it starts.
    Q_INVOKABLE void startRecording(bool quiet);
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void armIfIdle();
    Q_INVOKABLE void reset();
    // Analysis of a take file into songs, then the review. The take is held from here on, until another
    // one replaces it.
    Q_INVOKABLE void analyze(const QString& file);
    // A take handed to the open window: reviewed like one opened from the command line, unless a take is
    // being recorded, analysed or exported, which is never interrupted: the message then says so.
    void openFile(const QString& file);
    Q_INVOKABLE void exportTo(const QString& folder = {});
    // The done screen's way back: the review of the same songs with the same settings.
    Q_INVOKABLE void backToReview();
    // Whether the window is the active one: the desktop's notifications tell only what the user would
    // not otherwise see.
    void setWindowActive(bool active) { windowActive_ = active; }

  signals:
    void phaseChanged();
    void messageChanged();
    void lastTakeChanged();
    // A click on one of the session's notifications: the person wants the window.
    void windowWanted();

  private:
    UserSettings* settingsObject() { return &settings_; }
    TakeRecording* recordingObject() { return &recording_; }
    TakeReview* reviewObject() { return &review_; }
    TakeExport* exporterObject() { return &exporter_; }
    PlayingApplications* applicationsObject() { return &applications_; }
    void setPhase(Phase phase);
    void setMessage(const QString& message);
    void retryArm();
    void endTake(bool bySelf);
    void exported();
    // A desktop notification, unless the window is in front.
    void notify(const std::string& summary, const std::string& body, const std::string& actionLabel = {},
                std::function<void()> action = nullptr);
    void analysed(bool found, bool heldSound);
    // Leaves what is under review for `take`, which is analysed without title marks.
    void reviewOther(const std::filesystem::path& take);
    // Removes the take file this session recorded, if any. Nothing else is ever removed: a file opened for
    // review (or exported from the command line) belongs to the user.
    void discardRecordedTake();
    void setLastTake(std::optional<WorkFolderFiles::LastTake> take);

    SessionServices services_;
    std::unique_ptr<TaskPool> pool_; // emptied first of all when the session goes
    std::unique_ptr<QSocketNotifier> wake_;
    UserSettings settings_;
    TakeRecording recording_;
    TakeReview review_;
    TakeExport exporter_;
    PlayingApplications applications_;
    Phase phase_ = Phase::idle;
    QString message_;
    std::vector<TitleMark> titleMarks_;
    std::filesystem::path takeFolder_;                  // empty: the work folder
    std::optional<std::filesystem::path> recordedTake_; // the last take recorded here, until the next one
    std::shared_ptr<const TakeHold> takeHold_;          // the take recorded, reviewed or opened
    std::optional<WorkFolderFiles::LastTake> lastTake_; // of an earlier run, while offered
    QTimer armRetry_;
    bool windowActive_ = false;
    bool stoppedBySelf_ = false; // the take under analysis ended without the user
};
