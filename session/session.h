#pragma once

#include "audio/export_format.h"
#include "capture/capture_source.h"
#include "dsp/master.h"
#include "nowplaying/title_mark.h"
#include "session/session_services.h"
#include "session/song.h"
#include "session/song_list_model.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NowPlayingWatcher;
class QSocketNotifier;
class TaskPool;

// The application's one state object: the phase of the work, the songs of the current take, the meters
// while recording and the user's settings. It lives on the main thread; every field changes there and
// every change is signalled once, only when the value really changed. Recording control, analysis,
// preview and export each live in a source file of their own.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QList<Song> songs READ songs NOTIFY songsChanged)
    Q_PROPERTY(SongListModel* songModel READ songModel CONSTANT)
    Q_PROPERTY(double totalDuration READ totalDuration NOTIFY songsChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(float levelL READ levelL NOTIFY levelLChanged)
    Q_PROPERTY(float levelR READ levelR NOTIFY levelRChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool noSignal READ noSignal NOTIFY noSignalChanged)
    Q_PROPERTY(bool lowLevel READ lowLevel NOTIFY lowLevelChanged)
    Q_PROPERTY(DSP::MasterSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool masterEnabled READ masterEnabled WRITE setMasterEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString masterTone READ masterTone WRITE setMasterTone NOTIFY settingsChanged)
    Q_PROPERTY(bool masterLoud READ masterLoud WRITE setMasterLoud NOTIFY settingsChanged)
    Q_PROPERTY(QString format READ formatName WRITE setFormatName NOTIFY formatChanged)
    Q_PROPERTY(QString source READ sourceName WRITE setSourceName NOTIFY sourceChanged)
    Q_PROPERTY(bool autoStop READ autoStop WRITE setAutoStop NOTIFY autoStopChanged)
    Q_PROPERTY(bool autoArm READ autoArm WRITE setAutoArm NOTIFY autoArmChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    Q_PROPERTY(bool waitingLong READ waitingLong NOTIFY waitingLongChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString exportedDir READ exportedDirText NOTIFY exportedDirChanged)
    Q_PROPERTY(int exportedCount READ exportedCount NOTIFY exportedCountChanged)
    Q_PROPERTY(QString playingID READ playingIDText NOTIFY playingIDChanged)
    Q_PROPERTY(QString preparingID READ preparingIDText NOTIFY preparingIDChanged)
    Q_PROPERTY(double fs READ fs NOTIFY fsChanged)
    Q_PROPERTY(bool exported READ exported NOTIFY exportedChanged)
    Q_PROPERTY(std::vector<TitleMark> titleMarks READ titleMarks WRITE setTitleMarks)

  public:
    enum class Phase { idle, recording, analyzing, review, exporting, done };
    Q_ENUM(Phase)

    explicit Session(SessionServices services = desktopServices(), SessionLaunch launch = {},
                     QObject* parent = nullptr);
    // Waits for a background task under way; its result is dropped.
    ~Session() override;

    Phase phase() const { return phase_; }
    // Only the done screen's way back: done to review. Every other change goes through the operations.
    void setPhase(Phase phase);
    QString phaseName() const;
    const QList<Song>& songs() const { return songs_; }
    SongListModel* songModel() const { return model_; }
    double totalDuration() const;
    double elapsed() const { return elapsed_; }
    float levelL() const { return levelL_; }
    float levelR() const { return levelR_; }
    const QString& message() const { return message_; } // empty: none
    bool noSignal() const { return noSignal_; }
    bool lowLevel() const { return lowLevel_; }
    const DSP::MasterSettings& settings() const { return settings_; }
    void setSettings(const DSP::MasterSettings& settings);
    bool masterEnabled() const { return settings_.enabled; }
    void setMasterEnabled(bool enabled);
    QString masterTone() const; // "natural", "warm" or "bright"
    void setMasterTone(const QString& tone);
    bool masterLoud() const { return settings_.loud; }
    void setMasterLoud(bool loud);
    ExportFormat format() const { return format_; }
    void setFormat(ExportFormat format);
    QString formatName() const; // "wav" or "m4a"
    void setFormatName(const QString& name);
    CaptureSource source() const { return source_; }
    void setSource(CaptureSource source);
    QString sourceName() const; // "browsers" or "system"
    void setSourceName(const QString& name);
    bool autoStop() const { return autoStop_; }
    void setAutoStop(bool on);
    bool autoArm() const { return autoArm_; }
    void setAutoArm(bool on);
    const QString& language() const { return language_; }
    void setLanguage(const QString& code);
    bool waiting() const { return waiting_; }
    bool waitingLong() const { return waitingLong_; }
    double progress() const { return progress_; }
    const std::optional<std::filesystem::path>& exportedDir() const { return exportedDir_; }
    QString exportedDirText() const; // empty: none
    int exportedCount() const { return exportedCount_; }
    QUuid playingID() const { return playingID_; } // null: none
    QString playingIDText() const;
    QUuid preparingID() const { return preparingID_; } // null: none
    QString preparingIDText() const;
    double fs() const { return fs_; }
    int64_t takeFrames() const { return takeFrames_; }
    bool exported() const { return exported_; }
    const std::vector<TitleMark>& titleMarks() const { return titleMarks_; }
    void setTitleMarks(std::vector<TitleMark> marks) { titleMarks_ = std::move(marks); }
    const std::optional<std::filesystem::path>& takeURL() const { return takeURL_; }

    // Called after every change of `language`.
    void setOnLanguageChange(std::function<void()> callback) { onLanguageChange_ = std::move(callback); }

    static std::filesystem::path musicDir();
    static std::filesystem::path workDir();

    // Recording control.
    Q_INVOKABLE void startRecording(bool quiet);
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void armIfIdle();
    Q_INVOKABLE void reset();
    Q_INVOKABLE void openPrivacySettings();
    // One recording timer step: meters, hints, the automatic stop. Public so tests can step it.
    void tick();

    // Analysis of a take file into songs.
    Q_INVOKABLE void analyze(const QString& file);

    // Review. The window names a song by its id; the forms taking a Song act only on an equal song.
    Q_INVOKABLE void mergeUp(const QString& id);
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void togglePreview(const QString& id);
    Q_INVOKABLE void rename(const QString& id, const QString& name);
    void mergeUp(const Song& song);
    void remove(const Song& song);
    void togglePreview(const Song& song);
    Q_INVOKABLE void stopPreview();

    // Export into a new dated folder of `folder`, else of TIDEMARK_EXPORT_DIR, else of musicDir().
    Q_INVOKABLE void exportTo(const QString& folder = {});
    Q_INVOKABLE void revealExport();
    // Creates the default export base folder when missing and opens it.
    Q_INVOKABLE void openMusicFolder();

    // The screenshot runner's stages: published fields set directly, each with its change signal, without
    // recording, analysing or exporting anything. Fields left empty keep their values.
    struct Staged {
        std::optional<Phase> phase = {};
        std::optional<bool> waiting = {};
        std::optional<double> elapsed = {};
        std::optional<float> levelL = {};
        std::optional<float> levelR = {};
        std::optional<QList<Song>> songs = {};
        std::optional<int> exportedCount = {};
    };
    void stage(const Staged& staged);

  signals:
    void phaseChanged();
    void songsChanged();
    void elapsedChanged();
    void levelLChanged();
    void levelRChanged();
    void messageChanged();
    void noSignalChanged();
    void lowLevelChanged();
    void settingsChanged();
    void formatChanged();
    void sourceChanged();
    void autoStopChanged();
    void autoArmChanged();
    void languageChanged();
    void waitingChanged();
    void waitingLongChanged();
    void progressChanged();
    void exportedDirChanged();
    void exportedCountChanged();
    void playingIDChanged();
    void preparingIDChanged();
    void fsChanged();
    void exportedChanged();

  private:
    void deliverResults(); // main: applies what background tasks handed back, in order
    // Runs `work` on a background thread; it hands results back with post(), never touching fields.
    void runInBackground(std::function<void()> work);
    // Any thread: `apply` runs on the main thread, unless the session is gone by then.
    void post(std::function<void()> apply);
    void retryArm();
    // Removes the take file this session recorded, if any. Nothing else is ever removed: a file opened for
    // review (or exported from the command line) belongs to the user.
    void discardRecordedTake();
    // An empty file: the render failed.
    void previewRendered(const QUuid& id, uint64_t render, const std::filesystem::path& file);
    void previewFinished(uint64_t playback);

    void setPhaseValue(Phase phase);
    void setSongs(QList<Song> songs);
    void setElapsed(double elapsed);
    void setLevels(float left, float right);
    void setMessage(const QString& message);
    void setNoSignal(bool on);
    void setLowLevel(bool on);
    void setWaiting(bool on);
    void setWaitingLong(bool on);
    void setProgress(double progress);
    void setExportedDir(std::optional<std::filesystem::path> dir);
    void setExportedCount(int count);
    void setPlayingID(const QUuid& id);
    void setPreparingID(const QUuid& id);
    void setFs(double fs);
    void setExported(bool on);
    void store(const char* key, const QVariant& value);

    // Observed fields.
    Phase phase_ = Phase::idle;
    QList<Song> songs_;
    double elapsed_ = 0;
    float levelL_ = 0;
    float levelR_ = 0;
    QString message_;
    bool noSignal_ = false;
    bool lowLevel_ = false;
    DSP::MasterSettings settings_;
    ExportFormat format_ = ExportFormat::wav;
    CaptureSource source_ = CaptureSource::browsers;
    bool autoStop_ = true;
    bool autoArm_ = false;
    QString language_;
    std::function<void()> onLanguageChange_;
    bool waiting_ = false;
    bool waitingLong_ = false;
    double progress_ = 0;
    std::optional<std::filesystem::path> exportedDir_;
    int exportedCount_ = 0;
    QUuid playingID_;
    QUuid preparingID_;

    // Services and plain fields.
    SessionServices services_;
    SessionLaunch launch_;
    std::unique_ptr<NowPlayingWatcher> titles_;
    std::vector<TitleMark> titleMarks_;
    std::optional<std::filesystem::path> takeURL_;      // the take under review: recorded, or opened
    std::optional<std::filesystem::path> recordedTake_; // the last take recorded here, until the next one
    double fs_ = 48000;
    int64_t takeFrames_ = 0;
    QTimer timer_;
    bool activity_ = false;
    bool playerActive_ = false;
    uint64_t playbacks_ = 0; // tells a finished playback from the current one
    float maxPeak_ = 0;
    QTimer armRetry_;
    QDateTime waitingSince_;
    bool exported_ = false;
    uint64_t renders_ = 0;       // counts preview renders; names each render's private file
    uint64_t currentRender_ = 0; // the render whose result may still play
    SongListModel* model_;
    std::unique_ptr<TaskPool> pool_; // destroyed before the rest, so no task outlives what it reports to
    std::unique_ptr<QSocketNotifier> wake_;
};
