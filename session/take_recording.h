#pragma once

#include "capture/capture_source.h"
#include "nowplaying/now_playing_watcher.h"
#include "nowplaying/title_mark.h"
#include "platform/desktop.h"
#include "session/recorder.h"
#include "session/song_tally.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

// A take while it is recorded: the capture, the now-playing titles seen meanwhile, the meters and the
// clock, the hints under them, the room left on the take's disk, what plays and the songs so far, and the
// system kept awake. A timer step every 50 ms reads what the audio thread shares, the titles the watcher
// saw, and the disk's free space about once a second; the meters and the clock share one signal, the hints
// another, the disk a third, what plays a fourth, each sent only when a value changed.
class TakeRecording : public QObject {
    Q_OBJECT
    Q_PROPERTY(double elapsed READ elapsed NOTIFY metersChanged)
    Q_PROPERTY(float levelL READ levelL NOTIFY metersChanged)
    Q_PROPERTY(float levelR READ levelR NOTIFY metersChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY hintsChanged)
    Q_PROPERTY(bool waitingLong READ waitingLong NOTIFY hintsChanged)
    Q_PROPERTY(bool noSignal READ noSignal NOTIFY hintsChanged)
    Q_PROPERTY(bool lowLevel READ lowLevel NOTIFY hintsChanged)
    Q_PROPERTY(double diskSecondsLeft READ diskSecondsLeft NOTIFY diskChanged)
    Q_PROPERTY(bool diskLow READ diskLow NOTIFY diskChanged)
    Q_PROPERTY(int dropoutCount READ dropoutCount NOTIFY hintsChanged)
    Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY playingChanged)
    Q_PROPERTY(QString nowArtist READ nowArtist NOTIFY playingChanged)
    Q_PROPERTY(int songsSoFar READ songsSoFar NOTIFY playingChanged)

  public:
    // Of take since the last loud frame, unless the session says otherwise.
    static constexpr double defaultStopAfterSilence = 20;

    // `recorder` may be null where nothing is ever recorded, `desktop` where nothing is asked of the
    // desktop. `autoStop` is asked at every step.
    TakeRecording(Recorder* recorder, NowPlayingSource nowPlaying, Desktop* desktop,
                  std::function<QDateTime()> now, std::function<bool()> autoStop,
                  DiskSpace::FreeSpace freeSpace, QObject* parent = nullptr);
    // Ends a take under way.
    ~TakeRecording() override;

    // Starts a take into `take` from `source` (and `application` when that is the source), waiting for sound.
    // Throws what the recorder throws, and is then idle.
    void start(CaptureSource source, const ApplicationRule& application, const std::filesystem::path& take);
    // Ends the take and its file; the meters and hints go back to rest. Returns the titles seen.
    std::vector<TitleMark> stop();
    // The clock goes back to zero: the last take's length is no longer what the record screen shows.
    void forgetLength();
    double sampleRate() const { return recorder_->sampleRate(); }
    // Where the take that stop() ended holds silence for frames the capture lost.
    std::vector<Dropout> takeDropouts() const { return recorder_->dropouts(); }
    void setStopAfterSilence(double seconds) { stopAfterSilence_ = seconds; }
    // One timer step: meters, hints, the automatic stop. Public so tests can step it.
    void tick();

    double elapsed() const { return elapsed_; }
    float levelL() const { return levelL_; }
    float levelR() const { return levelR_; }
    bool waiting() const { return waiting_; }
    bool waitingLong() const { return waitingLong_; }
    bool noSignal() const { return noSignal_; }
    bool lowLevel() const { return lowLevel_; }
    // How long the take can go on before its disk is too full, read about once a second; negative when
    // unknown (not recording, or the disk cannot be asked).
    double diskSecondsLeft() const { return diskSecondsLeft_; }
    bool diskLow() const { return diskLow_; }
    // Spans lost so far in the take under way.
    int dropoutCount() const { return dropoutCount_; }
    // The title the take follows now and its artist; empty before the first (and the artist when unknown).
    const QString& nowTitle() const { return nowTitle_; }
    const QString& nowArtist() const { return nowArtist_; }
    // The songs of the take under way by its pauses and changes of title; 0 before the first sound.
    int songsSoFar() const { return songsSoFar_; }

    // The desktop's sound settings, where a user allows or routes what is played.
    Q_INVOKABLE void openSoundSettings();

  signals:
    void metersChanged();
    void hintsChanged();
    // The take should end: the capture broke, or it has been silent long enough to stop by itself.
    void endWanted();
    void diskChanged();
    // Once a take, when the disk first has less than half an hour left.
    void diskLowReached();
    // The take must end now, so that analysis and export still find room on the disk.
    void diskFull();
    void playingChanged();

  private:
    void setMeters(double elapsed, float left, float right);
    void setHints(bool waiting, bool waitingLong, bool noSignal, bool lowLevel);
    // Reads the take folder's free space when a second has passed since the last reading. True when the
    // take must end.
    bool checkDisk();
    void setDisk(double secondsLeft, bool low);
    // Takes in the titles the watcher saw since the last step and what the capture heard.
    void followSongs(int64_t frames, int64_t lastLoud);
    void setPlaying(const QString& title, const QString& artist, int songs);

    Recorder* recorder_;
    NowPlayingWatcher titles_;
    Desktop* desktop_;
    std::function<QDateTime()> now_;
    std::function<bool()> autoStop_;
    DiskSpace::FreeSpace freeSpace_;
    double stopAfterSilence_ = defaultStopAfterSilence;
    QTimer timer_; // runs while a take does
    bool awake_ = false;
    QDateTime waitingSince_;
    float maxPeak_ = 0;
    double sampleRate_ = 48000;
    double elapsed_ = 0;
    float levelL_ = 0;
    float levelR_ = 0;
    bool waiting_ = false;
    bool waitingLong_ = false;
    bool noSignal_ = false;
    bool lowLevel_ = false;
    std::filesystem::path takeFolder_;
    QDateTime diskReadAt_; // invalid: not read in this take yet
    double diskSecondsLeft_ = -1;
    bool diskLow_ = false;
    bool diskLowTold_ = false;
    int dropoutCount_ = 0;
    SongTally tally_;
    size_t marksSeen_ = 0;
    QString nowTitle_;
    QString nowArtist_;
    int songsSoFar_ = 0;
};
