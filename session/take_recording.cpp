/*
 * Runs a recording from start() to stop() and reports on it meanwhile. A 50 ms timer drives
 * tick(), which reads the counters the capture shares and passes them to the meters, the hints,
 * the disk check and the song count. The setters emit only when a value differs, so a tick without
 * news stays silent. Nothing here ends a take by itself: signals ask for it, and the owner answers
 * with stop(), which hands back the title marks.
 */
#include "session/take_recording.h"

#include "capture/capture_engine.h"
#include "capture/pre_roll_gate.h"
#include "session/disk_space.h"

#include <algorithm>
#include <utility>

namespace {

constexpr float levelDecay = 0.82f;       // per 50 ms step: a level falls to 1.9 % in a second
constexpr double waitingLongSeconds = 25; // then the longer hint with the settings button
constexpr double noSignalSeconds = 4;     // of take with nothing loud
constexpr double lowLevelSeconds = 8;     // of take before a quiet one is called quiet
constexpr float lowLevelPeak = 0.18f;     // about -14.9 dBFS
constexpr qint64 diskReadMs = 1000;       // between readings of the free space

bool startsWithBrowserPrefix(const std::string& client) {
    return std::any_of(CaptureEngine::browserPrefixes.begin(), CaptureEngine::browserPrefixes.end(),
                       [&client](std::string_view prefix) { return client.starts_with(prefix); });
}

} // namespace

TakeRecording::TakeRecording(Recorder* recorder, NowPlayingSource nowPlaying, Desktop* desktop,
                             std::function<QDateTime()> now, std::function<bool()> autoStop,
                             DiskSpace::FreeSpace freeSpace, QObject* parent)
    : QObject(parent), recorder_(recorder), titles_(std::move(nowPlaying)), desktop_(desktop),
      now_(std::move(now)), autoStop_(std::move(autoStop)), freeSpace_(std::move(freeSpace)) {
    waitingSince_ = now_();
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &TakeRecording::tick);
}

// awake_ is cleared by stop(), so the sleep lock is released here only when a recording is still
// running.
TakeRecording::~TakeRecording() {
    timer_.stop();
    if (awake_ && desktop_) desktop_->releaseSleep();
    if (recorder_) recorder_->teardown();
}

void TakeRecording::start(CaptureSource source, const ApplicationRule& application,
                          const std::filesystem::path& take) {
    setHints(waiting_, waitingLong_, false, false);
    maxPeak_ = 0;
    dropoutCount_ = 0;
    recorder_->start(source, application, take);
    // The tally counts pauses and songs in frames, so each take needs a new one made with its own
    // rate.
    tally_ = SongTally(recorder_->sampleRate());
    marksSeen_ = 0;
    setPlaying({}, {}, 0);

    setHints(true, false, false, false);
    waitingSince_ = now_();
    sampleRate_ = recorder_->sampleRate();
    takeFolder_ = take.parent_path();
    // An invalid time makes the first tick read the free space at once instead of waiting for the
    // interval.
    diskReadAt_ = QDateTime();
    diskLowTold_ = false;
    setMeters(0, levelL_, levelR_);
    CaptureShared& shared = recorder_->shared();
    // The clock holds a reference to the recorder's shared state, and stop() ends the titles after
    // the teardown. That state therefore has to stay valid past teardown().
    titles_.start([&shared] { return shared.frames.load(std::memory_order_relaxed); },
                  [source, application](const std::string& client) {
                      // Decides which player's titles count: those of browsers, those of the
                      // chosen application, or, when the whole system is recorded, those of any
                      // client.
                      switch (source) {
                      case CaptureSource::browsers:
                          return startsWithBrowserPrefix(client);
                      case CaptureSource::application:
                          return namesApplication(application, client);
                      case CaptureSource::system:
                          break;
                      }
                      return true;
                  });
    awake_ = true;
    if (desktop_) desktop_->inhibitSleep(QStringLiteral("Recording"));
    timer_.start();
}

// After the first sound, a long enough silence ends the take if automatic stop is on; silence
// before it does not count. endWanted only asks, and comes again on later ticks while its cause
// lasts, until stop() halts the timer.
void TakeRecording::tick() {
    if (!timer_.isActive()) return;
    CaptureShared& shared = recorder_->shared();
    // Taken and cleared in one step: a peak the capture raises in between is not lost.
    const float peakL = shared.peakL.exchange(0, std::memory_order_relaxed);
    const float peakR = shared.peakR.exchange(0, std::memory_order_relaxed);
    maxPeak_ = std::max({maxPeak_, peakL, peakR});
    const int64_t frames = shared.frames.load(std::memory_order_relaxed);
    const int64_t lastLoud = shared.lastLoudFrame.load(std::memory_order_relaxed);
    const double elapsed = static_cast<double>(frames) / sampleRate_;
    const bool waiting = shared.gated.load(std::memory_order_relaxed);

    // A level rises at once and falls slowly: after a peak of 0.5, silent ticks show 0.41, then
    // about 0.34.
    setMeters(elapsed, std::max(peakL, levelL_ * levelDecay), std::max(peakR, levelR_ * levelDecay));
    // The long wait is measured from start(). The quiet hint looks at the highest peak of the
    // whole take, so one peak of 0.18 or more turns it off until the next start().
    setHints(waiting, waiting && waitingSince_.msecsTo(now_()) > waitingLongSeconds * 1000,
             elapsed > noSignalSeconds && lastLoud<0, elapsed> lowLevelSeconds && maxPeak_ > loudThreshold &&
                 maxPeak_ < lowLevelPeak);
    followSongs(frames, lastLoud);
    // Returning here keeps a full disk from also raising endWanted in the same tick.
    if (checkDisk()) {
        emit diskFull();
        return;
    }

    // The dropout count is not among the values setHints() compares, so its change has to be
    // announced here.
    if (const int dropouts = shared.dropouts.load(std::memory_order_relaxed); dropouts != dropoutCount_) {
        dropoutCount_ = dropouts;
        emit hintsChanged();
    }

    // A take the capture reports as broken (server gone, stream failed, disk full) ends like a press of
    // stop, so that what reached the file is analysed.
    if (shared.failure.load(std::memory_order_relaxed) != 0 ||
        (autoStop_() && lastLoud >= 0 &&
         static_cast<double>(frames - lastLoud) / sampleRate_ > stopAfterSilence_))
        emit endWanted();
}

// The timer stops first, so no tick can write over the values set below.
std::vector<TitleMark> TakeRecording::stop() {
    timer_.stop();
    recorder_->teardown();
    auto marks = titles_.stop();
    if (awake_) {
        if (desktop_) desktop_->releaseSleep();
        awake_ = false;
    }
    // The length stays on show after the take, until forgetLength() or the next start() sets it to
    // 0; only the levels drop.
    setMeters(elapsed_, 0, 0);
    setHints(false, false, false, false);
    setDisk(-1, false);
    return marks;
}

void TakeRecording::forgetLength() {
    setMeters(0, levelL_, levelR_);
}

void TakeRecording::openSoundSettings() {
    if (desktop_) desktop_->openSoundSettings();
}

void TakeRecording::setMeters(double elapsed, float left, float right) {
    if (elapsed == elapsed_ && left == levelL_ && right == levelR_) return;
    elapsed_ = elapsed;
    levelL_ = left;
    levelR_ = right;
    emit metersChanged();
}

bool TakeRecording::checkDisk() {
    const QDateTime now = now_();
    // Between readings the answer is false, so a full disk is noticed up to a second late.
    if (diskReadAt_.isValid() && diskReadAt_.msecsTo(now) < diskReadMs) return false;
    diskReadAt_ = now;
    const auto available = freeSpace_(takeFolder_);
    // Unknown free space shows as -1 seconds and never ends the recording.
    if (!available) {
        setDisk(-1, false);
        return false;
    }
    const DiskSpace::TakeRoom room = DiskSpace::takeRoom(*available, sampleRate_);
    setDisk(room.secondsLeft, room.low);
    // The flag lasts until the next start(), so room that recovers and runs low again is not
    // announced twice in one take.
    if (room.low && !std::exchange(diskLowTold_, true)) emit diskLowReached();
    return room.full;
}

void TakeRecording::setDisk(double secondsLeft, bool low) {
    if (secondsLeft == diskSecondsLeft_ && low == diskLow_) return;
    diskSecondsLeft_ = secondsLeft;
    diskLow_ = low;
    emit diskChanged();
}

void TakeRecording::followSongs(int64_t frames, int64_t lastLoud) {
    // Starts from the title on show, so a tick without new marks keeps it; of several new marks
    // the last one wins.
    QString title = nowTitle_;
    QString artist = nowArtist_;
    for (const TitleMark& mark : titles_.marksFrom(marksSeen_)) {
        // The first mark of a take is no change of title. If three marks arrive in the first tick,
        // the tally hears of the second and the third.
        if (marksSeen_++ > 0) tally_.titleChanged(mark.frame);
        title = QString::fromStdString(mark.title);
        artist = QString::fromStdString(mark.artist);
    }
    // Comes after the titles: a change that arrives in the same tick as the first sound then still
    // counts as one before it and adds no song.
    tally_.heard(frames, lastLoud);
    setPlaying(title, artist, tally_.songs());
}

void TakeRecording::setPlaying(const QString& title, const QString& artist, int songs) {
    if (title == nowTitle_ && artist == nowArtist_ && songs == songsSoFar_) return;
    nowTitle_ = title;
    nowArtist_ = artist;
    songsSoFar_ = songs;
    emit playingChanged();
}

void TakeRecording::setHints(bool waiting, bool waitingLong, bool noSignal, bool lowLevel) {
    if (waiting == waiting_ && waitingLong == waitingLong_ && noSignal == noSignal_ && lowLevel == lowLevel_)
        return;
    waiting_ = waiting;
    waitingLong_ = waitingLong;
    noSignal_ = noSignal;
    lowLevel_ = lowLevel;
    emit hintsChanged();
}
