// Recording control: starting and ending a take, the meters and hints of each timer step, the automatic
// stop, and keeping the recorder armed.

#include "capture/capture_engine.h"
#include "capture/capture_error.h"
#include "capture/pre_roll_gate.h"
#include "nowplaying/now_playing_watcher.h"
#include "session/session.h"
#include "strings/l.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr float levelDecay = 0.82f;       // per 50 ms step: a level falls to 1.9 % in a second
constexpr double waitingLongSeconds = 25; // then the longer hint with the settings button
constexpr double noSignalSeconds = 4;     // of take with nothing loud
constexpr double lowLevelSeconds = 8;     // of take before a quiet one is called quiet
constexpr float lowLevelPeak = 0.18f;     // about -14.9 dBFS
constexpr double autoStopSeconds = 20;    // of take since the last loud frame

QString text(K key) {
    return QString::fromStdString(L::s(key));
}

bool startsWithBrowserPrefix(const std::string& client) {
    return std::any_of(CaptureEngine::browserPrefixes.begin(), CaptureEngine::browserPrefixes.end(),
                       [&client](std::string_view prefix) { return client.starts_with(prefix); });
}

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

void Session::startRecording(bool quiet) {
    stopPreview();
    if (!quiet) setMessage({});
    setNoSignal(false);
    setLowLevel(false);
    maxPeak_ = 0;
    discardRecordedTake();

    const auto take = workDir() / ("take-" + std::to_string(services_.now().toSecsSinceEpoch()) + ".caf");
    try {
        services_.recorder->start(source_, take);
    } catch (const CaptureError& error) {
        if (!quiet)
            setMessage(error.kind() == CaptureError::Kind::noBrowser
                           ? text(K::noBrowser)
                           : QString::fromStdString(L::format(L::s(K::cantStart), error.text())));
        return;
    } catch (const std::exception& error) {
        if (!quiet) setMessage(QString::fromStdString(L::format(L::s(K::cantStart), error.what())));
        return;
    }

    setMessage({});
    setWaiting(true);
    setWaitingLong(false);
    waitingSince_ = services_.now();
    takeURL_ = take;
    recordedTake_ = take;
    setFs(services_.recorder->sampleRate());
    setSongs({});
    setExported(false);
    setExportedDir(std::nullopt);
    setElapsed(0);
    titleMarks_.clear();

    CaptureShared& shared = services_.recorder->shared();
    const bool browsersOnly = source_ == CaptureSource::browsers;
    titles_->start([&shared] { return shared.frames.load(std::memory_order_relaxed); },
                   [browsersOnly](const std::string& client) {
                       return !browsersOnly || startsWithBrowserPrefix(client);
                   });
    setPhaseValue(Phase::recording);
    activity_ = true;
    if (services_.desktop) services_.desktop->inhibitSleep(QStringLiteral("Recording"));
    timer_.start();
}

void Session::tick() {
    if (phase_ != Phase::recording) return;
    CaptureShared& shared = services_.recorder->shared();
    // Taken and cleared in one step: a peak the capture raises in between is not lost.
    const float peakL = shared.peakL.exchange(0, std::memory_order_relaxed);
    const float peakR = shared.peakR.exchange(0, std::memory_order_relaxed);

    setLevels(std::max(peakL, levelL_ * levelDecay), std::max(peakR, levelR_ * levelDecay));
    maxPeak_ = std::max({maxPeak_, peakL, peakR});
    setWaiting(shared.gated.load(std::memory_order_relaxed));
    setWaitingLong(waiting_ && waitingSince_.msecsTo(services_.now()) > waitingLongSeconds * 1000);
    setElapsed(static_cast<double>(shared.frames.load(std::memory_order_relaxed)) / fs_);
    setNoSignal(elapsed_ > noSignalSeconds && shared.lastLoudFrame.load(std::memory_order_relaxed) < 0);
    setLowLevel(elapsed_ > lowLevelSeconds && maxPeak_ > loudThreshold && maxPeak_ < lowLevelPeak);

    // A take the capture reports as broken (server gone, stream failed, disk full) ends like a press of
    // stop, so that what reached the file is analysed.
    if (shared.failure.load(std::memory_order_relaxed) != 0) {
        stopRecording();
        return;
    }
    const int64_t lastLoud = shared.lastLoudFrame.load(std::memory_order_relaxed);
    if (autoStop_ && lastLoud >= 0 &&
        static_cast<double>(shared.frames.load(std::memory_order_relaxed) - lastLoud) / fs_ > autoStopSeconds)
        stopRecording();
}

void Session::stopRecording() {
    if (phase_ != Phase::recording) return;
    timer_.stop();
    services_.recorder->teardown();
    titleMarks_ = titles_->stop();
    if (activity_) {
        if (services_.desktop) services_.desktop->releaseSleep();
        activity_ = false;
    }
    setLevels(0, 0);
    setNoSignal(false);
    setLowLevel(false);
    const bool wasWaiting = waiting_;
    setWaiting(false);
    setWaitingLong(false);

    if (!takeURL_) {
        setPhaseValue(Phase::idle);
    } else if (wasWaiting) {
        discardRecordedTake();
        takeURL_.reset();
        setPhaseValue(Phase::idle);
    } else {
        analyze(QString::fromStdString(takeURL_->string()));
    }
}

void Session::discardRecordedTake() {
    if (recordedTake_) removeQuietly(*recordedTake_);
    recordedTake_.reset();
}

void Session::armIfIdle() {
    if (!autoArm_ || phase_ != Phase::idle) return;
    startRecording(true);
    if (phase_ != Phase::idle) return;
    if (!armRetry_.isActive()) armRetry_.start();
}

void Session::retryArm() {
    if (autoArm_ && phase_ == Phase::idle) startRecording(true);
    if (!autoArm_ || phase_ != Phase::idle) armRetry_.stop();
}

void Session::reset() {
    stopPreview();
    setSongs({});
    setPhaseValue(Phase::idle);
    setExportedDir(std::nullopt);
    setMessage({});
    armIfIdle();
}

void Session::openPrivacySettings() {
    if (services_.desktop) services_.desktop->openSoundSettings();
}
