#include "session/session.h"

#include "capture/capture_error.h"
#include "dsp/analysis_parameters.h"
#include "session/session_folders.h"
#include "session/task_pool.h"
#include "strings/l.h"

#include <QSocketNotifier>
#include <cerrno>
#include <system_error>
#include <utility>

namespace {

// Background threads: an analysis or an export beside a preview render.
constexpr int backgroundThreads = 2;

// A take that cannot be held (gone, or no regular file) cannot be read either: its analysis says so.
std::shared_ptr<const TakeHold> holdIfThere(const std::filesystem::path& take) {
    try {
        return std::make_shared<const TakeHold>(take);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

} // namespace

Session::Session(SessionServices services, SessionLaunch launch, QObject* parent)
    : QObject(parent), services_(std::move(services)), pool_(std::make_unique<TaskPool>(backgroundThreads)),
      wake_(std::make_unique<QSocketNotifier>(pool_->wakeFd(), QSocketNotifier::Read)),
      settings_(launch.storesSettings, launch.languageFromCommandLine, this),
      recording_(
          services_.recorder.get(), services_.nowPlaying, services_.desktop.get(), services_.now,
          [this] { return settings_.autoStop(); }, services_.freeSpace, this),
      review_(*pool_, services_.player.get(), settings_, this),
      exporter_(*pool_, services_.desktop.get(), services_.now, services_.freeSpace, settings_, this),
      applications_(services_.recorder.get(), settings_, this), takeFolder_(std::move(launch.takeFolder)) {
    if (launch.stopAfterSilence) recording_.setStopAfterSilence(*launch.stopAfterSilence);
    connect(wake_.get(), &QSocketNotifier::activated, this, [this] {
        for (auto& apply : pool_->takeResults()) apply();
    });
    connect(&recording_, &TakeRecording::endWanted, this, [this] { endTake(true); });
    connect(&recording_, &TakeRecording::diskLowReached, this, [this] {
        notify(L::s(K::diskLow),
               L::timeLeft(L::s(K::diskHours), L::s(K::diskMinutes), recording_.diskSecondsLeft()));
    });
    // A take that has sound is kept for review; one still waiting for sound holds nothing to keep.
    connect(&recording_, &TakeRecording::diskFull, this, [this] {
        setMessage(QString::fromStdString(L::s(recording_.waiting() ? K::diskNoRoom : K::diskStopped)));
        endTake(true);
    });
    connect(&review_, &TakeReview::analysed, this, &Session::analysed);
    connect(&exporter_, &TakeExport::finished, this, &Session::exported);
    connect(&exporter_, &TakeExport::failed, this, [this](const QString& message) {
        setMessage(message);
        setPhase(Phase::review);
    });
    // What the window said about the source before (no browser playing, nothing recorded) no longer holds.
    connect(&settings_, &UserSettings::sourceChanged, this, [this] {
        if (phase_ == Phase::idle) setMessage({});
    });
    connect(&settings_, &UserSettings::autoArmChanged, this, [this] {
        if (settings_.autoArm())
            armIfIdle();
        else
            armRetry_.stop();
    });
    armRetry_.setInterval(3000);
    connect(&armRetry_, &QTimer::timeout, this, &Session::retryArm);
}

Session::~Session() {
    // Tasks under way finish before any part they report to goes, and what they hand back is never
    // applied.
    wake_.reset();
    pool_.reset();
}

QString Session::phaseName() const {
    static const char* const names[] = {"idle", "recording", "analyzing", "review", "exporting", "done"};
    return QLatin1String(names[static_cast<int>(phase_)]);
}

void Session::startRecording(bool quiet) {
    review_.stopPreview();
    if (!quiet) setMessage({});
    discardRecordedTake();

    // A take of this second may be there already (another program's, or one this program keeps): the
    // next name is taken, and one another program takes meanwhile is refused by the recorder.
    const auto workDir = takeFolder_.empty() ? SessionFolders::workDir() : takeFolder_;
    const int64_t started = services_.now().toSecsSinceEpoch();
    std::filesystem::path take;
    try {
        for (int nth = 1;; ++nth) {
            take = workDir / WorkFolderFiles::takeName(started, nth);
            std::error_code ignored;
            if (std::filesystem::exists(std::filesystem::symlink_status(take, ignored))) continue;
            try {
                recording_.start(settings_.source(), settings_.application(), take);
                break;
            } catch (const CaptureError& error) {
                if (error != CaptureError::file(-EEXIST)) throw;
            }
        }
    } catch (const CaptureError& error) {
        if (!quiet)
            setMessage(QString::fromStdString(error.kind() == CaptureError::Kind::noBrowser
                                                  ? L::s(K::noBrowser)
                                                  : L::format(L::s(K::cantStart), error.text())));
        return;
    } catch (const std::exception& error) {
        if (!quiet) setMessage(QString::fromStdString(L::format(L::s(K::cantStart), error.what())));
        return;
    }

    setMessage({});
    recordedTake_ = take;
    takeHold_ = holdIfThere(take);
    review_.setTake(take, recording_.sampleRate());
    exporter_.forgetTake();
    titleMarks_.clear();
    setPhase(Phase::recording);
}

void Session::stopRecording() {
    endTake(false);
}

void Session::endTake(bool bySelf) {
    if (phase_ != Phase::recording) return;
    const bool silent = recording_.waiting();
    titleMarks_ = recording_.stop();
    review_.setDropouts(recording_.takeDropouts());
    if (!review_.take()) {
        setPhase(Phase::idle);
    } else if (silent) {
        discardRecordedTake();
        review_.setTake(std::nullopt, review_.sampleRate());
        setPhase(Phase::idle);
    } else {
        stoppedBySelf_ = bySelf;
        analyze(QString::fromStdString(review_.take()->string()));
    }
}

void Session::discardRecordedTake() {
    // Released first: a take is removed only when nothing, here or in another program, holds it.
    takeHold_.reset();
    if (recordedTake_) WorkFolderFiles::removeTake(*recordedTake_);
    recordedTake_.reset();
    if (!lastTake_) return;
    const std::filesystem::path offered = lastTake_->file();
    setLastTake(std::nullopt);
    WorkFolderFiles::removeTake(offered);
}

void Session::findLastTake(const std::filesystem::path& workDir) {
    // A take offered until now is let go first, and found again like any other.
    const bool offered = lastTake_.has_value();
    lastTake_.reset();
    lastTake_ = WorkFolderFiles::tidy(workDir);
    if (offered || lastTake_) emit lastTakeChanged();
}

void Session::openLastTake() {
    if (!lastTake_ || phase_ == Phase::recording || phase_ == Phase::analyzing || phase_ == Phase::exporting)
        return;
    // From here it is the take of this run: the next recording removes it.
    recordedTake_ = lastTake_->file();
    takeHold_ = lastTake_->hold;
    setLastTake(std::nullopt);
    reviewOther(*recordedTake_);
}

void Session::reviewOther(const std::filesystem::path& take) {
    review_.stopPreview();
    armRetry_.stop();
    exporter_.forgetTake();
    titleMarks_.clear();
    setMessage({});
    analyze(QString::fromStdString(take.string()));
}

void Session::setLastTake(std::optional<WorkFolderFiles::LastTake> take) {
    if (!take && !lastTake_) return;
    lastTake_ = std::move(take);
    emit lastTakeChanged();
}

void Session::armIfIdle() {
    // Arming would remove the offered take without asking.
    if (!settings_.autoArm() || phase_ != Phase::idle || lastTake_) return;
    startRecording(true);
    if (phase_ != Phase::idle) return;
    if (!armRetry_.isActive()) armRetry_.start();
}

void Session::retryArm() {
    if (settings_.autoArm() && phase_ == Phase::idle && !lastTake_) startRecording(true);
    if (!settings_.autoArm() || phase_ != Phase::idle) armRetry_.stop();
}

void Session::reset() {
    review_.clear();
    recording_.forgetLength();
    setPhase(Phase::idle);
    exporter_.forgetFolder();
    setMessage({});
    armIfIdle();
}

void Session::analyze(const QString& file) {
    const std::filesystem::path take = file.toStdString();
    if (!takeHold_ || takeHold_->file() != take) takeHold_ = holdIfThere(take);
    setPhase(Phase::analyzing);
    review_.analyze(file.toStdString(), titleMarks_);
}

void Session::openFile(const QString& file) {
    if (phase_ == Phase::recording || phase_ == Phase::analyzing || phase_ == Phase::exporting) {
        setMessage(QString::fromStdString(L::s(K::openBusy)));
        return;
    }
    reviewOther(file.toStdString());
}

void Session::analysed(bool found, bool heldSound) {
    const bool stoppedBySelf = std::exchange(stoppedBySelf_, false);
    if (found) {
        setPhase(Phase::review);
        if (stoppedBySelf)
            notify(L::s(K::stoppedBySelf), L::counted(K::foundOne, K::foundMany, review_.songs().size()));
        return;
    }
    // Not offered again at the next launch: opening it would only say the same.
    if (recordedTake_ && review_.take() == recordedTake_) WorkFolderFiles::markSongless(*recordedTake_);
    setPhase(Phase::idle);
    // "Nothing was playing" only when nothing was: sound too short for a song is told as that.
    if (heldSound)
        setMessage(QString::fromStdString(
            L::format(L::s(K::tooShort), static_cast<int64_t>(DSP::AnalysisParameters::minSong))));
    else
        setMessage(QString::fromStdString(
            L::s(settings_.source() == CaptureSource::browsers ? K::nothingBrowser : K::nothingSystem)));
    if (stoppedBySelf) notify(L::s(K::stoppedBySelf), message_.toStdString());
}

void Session::exportTo(const QString& folder) {
    if (phase_ != Phase::review || !review_.take() || review_.songs().isEmpty()) return;
    review_.stopPreview();
    if (const QString shortfall = exporter_.roomShortfall(folder, review_.songs(), review_.sampleRate());
        !shortfall.isEmpty()) {
        setMessage(shortfall);
        return;
    }
    setPhase(Phase::exporting);
    exporter_.start(folder, *review_.take(), review_.songs(), review_.sampleRate());
}

void Session::exported() {
    // So that the next launch, offering it, says so.
    if (recordedTake_ && review_.take() == recordedTake_) WorkFolderFiles::markExported(*recordedTake_);
    setPhase(Phase::done);
    const auto folder = exporter_.folder();
    if (!folder) return;
    notify(L::counted(K::exportedOne, K::exportedMany, exporter_.count()), folder->filename().string(),
           L::s(K::showFinder), [this, folder = *folder] {
               if (services_.desktop) services_.desktop->revealFolder(folder);
           });
}

void Session::notify(const std::string& summary, const std::string& body, const std::string& actionLabel,
                     std::function<void()> action) {
    if (windowActive_ || !services_.notifier) return;
    services_.notifier->post(QString::fromStdString(summary), QString::fromStdString(body),
                             QString::fromStdString(actionLabel), std::move(action),
                             [this] { emit windowWanted(); });
}

void Session::backToReview() {
    if (phase_ == Phase::done) setPhase(Phase::review);
}

void Session::setPhase(Phase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

void Session::setMessage(const QString& message) {
    if (message == message_) return;
    message_ = message;
    emit messageChanged();
}
