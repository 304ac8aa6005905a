#include "session/session.h"

#include "nowplaying/now_playing_watcher.h"
#include "session/session_folders.h"
#include "session/song_list_model.h"
#include "session/task_pool.h"
#include "strings/l.h"

#include <QSettings>
#include <QSocketNotifier>

namespace {

// Background threads: an analysis or an export beside a preview render.
constexpr int backgroundThreads = 2;

QSettings userSettings() {
    return QSettings(QStringLiteral("Orvane"), QStringLiteral("Tidemark"));
}

// The store keeps text: "true" and "false" are the booleans; anything else, or nothing, is no value.
bool storedBool(const QSettings& store, const char* key, bool absent) {
    const QString text = store.value(QLatin1String(key)).toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return absent;
}

} // namespace

Session::Session(SessionServices services, SessionLaunch launch, QObject* parent)
    : QObject(parent), services_(std::move(services)), launch_(launch) {
    const QSettings store = userSettings();
    format_ = store.value(QStringLiteral("format")).toString() == QLatin1String("m4a") ? ExportFormat::m4a
                                                                                       : ExportFormat::wav;
    source_ = store.value(QStringLiteral("source")).toString() == QLatin1String("system")
                  ? CaptureSource::system
                  : CaptureSource::browsers;
    autoStop_ = storedBool(store, "autoStop", true);
    autoArm_ = storedBool(store, "autoArm", false);
    language_ = store.value(QStringLiteral("language")).toString();

    titles_ = std::make_unique<NowPlayingWatcher>(services_.nowPlaying);
    waitingSince_ = services_.now();
    model_ = new SongListModel([this](const QUuid& id, const QString& name) { rename(id.toString(), name); },
                               this);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &Session::tick);
    armRetry_.setInterval(3000);
    connect(&armRetry_, &QTimer::timeout, this, &Session::retryArm);
    pool_ = std::make_unique<TaskPool>(backgroundThreads);
    wake_ = std::make_unique<QSocketNotifier>(pool_->wakeFd(), QSocketNotifier::Read);
    connect(wake_.get(), &QSocketNotifier::activated, this, &Session::deliverResults);
}

Session::~Session() {
    // The pool, the last member but the notifier, is destroyed first: tasks under way finish, and what they
    // hand back is never applied.
    timer_.stop();
    armRetry_.stop();
    if (services_.player) services_.player->stop();
    if (activity_ && services_.desktop) services_.desktop->releaseSleep();
    if (services_.recorder) services_.recorder->teardown();
}

std::filesystem::path Session::musicDir() {
    return SessionFolders::musicDir();
}

std::filesystem::path Session::workDir() {
    return SessionFolders::workDir();
}

void Session::runInBackground(std::function<void()> work) {
    pool_->run(std::move(work));
}

void Session::post(std::function<void()> apply) {
    pool_->post(std::move(apply));
}

void Session::deliverResults() {
    for (auto& apply : pool_->takeResults()) apply();
}

// Settings and their change observers.

void Session::setSettings(const DSP::MasterSettings& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    emit settingsChanged();
    // A preview is rendered with the settings of its start.
    stopPreview();
}

void Session::setMasterEnabled(bool enabled) {
    auto next = settings_;
    next.enabled = enabled;
    setSettings(next);
}

QString Session::masterTone() const {
    return QString::fromUtf8(DSP::rawValue(settings_.tone));
}

void Session::setMasterTone(const QString& tone) {
    const auto value = DSP::toneFromRawValue(tone.toStdString());
    if (!value) return;
    auto next = settings_;
    next.tone = *value;
    setSettings(next);
}

void Session::setMasterLoud(bool loud) {
    auto next = settings_;
    next.loud = loud;
    setSettings(next);
}

void Session::setFormat(ExportFormat format) {
    if (format == format_) return;
    format_ = format;
    emit formatChanged();
    store("format", formatName());
}

QString Session::formatName() const {
    return QString::fromUtf8(rawValue(format_));
}

void Session::setFormatName(const QString& name) {
    if (const auto format = exportFormatFrom(name.toStdString())) setFormat(*format);
}

void Session::setSource(CaptureSource source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    store("source", sourceName());
}

QString Session::sourceName() const {
    return QString::fromUtf8(rawValue(source_));
}

void Session::setSourceName(const QString& name) {
    if (const auto source = captureSourceFromRaw(name.toStdString())) setSource(*source);
}

void Session::setAutoStop(bool on) {
    if (on == autoStop_) return;
    autoStop_ = on;
    emit autoStopChanged();
    store("autoStop", on);
}

void Session::setAutoArm(bool on) {
    if (on == autoArm_) return;
    autoArm_ = on;
    emit autoArmChanged();
    store("autoArm", on);
    if (on)
        armIfIdle();
    else
        armRetry_.stop();
}

void Session::setLanguage(const QString& code) {
    if (code == language_) return;
    language_ = code;
    emit languageChanged();
    store("language", code);
    if (!launch_.languageFromCommandLine) {
        if (code.isEmpty())
            L::forced.reset();
        else
            L::forced = code.toStdString();
    }
    if (onLanguageChange_) onLanguageChange_();
}

void Session::store(const char* key, const QVariant& value) {
    if (!launch_.storesSettings) return;
    userSettings().setValue(QLatin1String(key), value);
}

// The phase and the other observed fields.

void Session::setPhase(Phase phase) {
    if (phase_ == Phase::done && phase == Phase::review) setPhaseValue(phase);
}

QString Session::phaseName() const {
    static const char* const names[] = {"idle", "recording", "analyzing", "review", "exporting", "done"};
    return QLatin1String(names[static_cast<int>(phase_)]);
}

QString Session::exportedDirText() const {
    return exportedDir_ ? QString::fromStdString(exportedDir_->string()) : QString();
}

QString Session::playingIDText() const {
    return playingID_.isNull() ? QString() : playingID_.toString(QUuid::WithoutBraces);
}

QString Session::preparingIDText() const {
    return preparingID_.isNull() ? QString() : preparingID_.toString(QUuid::WithoutBraces);
}

void Session::setPhaseValue(Phase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

void Session::setSongs(QList<Song> songs) {
    if (songs == songs_) return;
    songs_ = std::move(songs);
    model_->update(songs_, fs_);
    emit songsChanged();
}

void Session::setElapsed(double elapsed) {
    if (elapsed == elapsed_) return;
    elapsed_ = elapsed;
    emit elapsedChanged();
}

void Session::setLevels(float left, float right) {
    if (left != levelL_) {
        levelL_ = left;
        emit levelLChanged();
    }
    if (right != levelR_) {
        levelR_ = right;
        emit levelRChanged();
    }
}

void Session::setMessage(const QString& message) {
    if (message == message_) return;
    message_ = message;
    emit messageChanged();
}

void Session::setNoSignal(bool on) {
    if (on == noSignal_) return;
    noSignal_ = on;
    emit noSignalChanged();
}

void Session::setLowLevel(bool on) {
    if (on == lowLevel_) return;
    lowLevel_ = on;
    emit lowLevelChanged();
}

void Session::setWaiting(bool on) {
    if (on == waiting_) return;
    waiting_ = on;
    emit waitingChanged();
}

void Session::setWaitingLong(bool on) {
    if (on == waitingLong_) return;
    waitingLong_ = on;
    emit waitingLongChanged();
}

void Session::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
}

void Session::setExportedDir(std::optional<std::filesystem::path> dir) {
    if (dir == exportedDir_) return;
    exportedDir_ = std::move(dir);
    emit exportedDirChanged();
}

void Session::setExportedCount(int count) {
    if (count == exportedCount_) return;
    exportedCount_ = count;
    emit exportedCountChanged();
}

void Session::setPlayingID(const QUuid& id) {
    if (id == playingID_) return;
    playingID_ = id;
    emit playingIDChanged();
}

void Session::setPreparingID(const QUuid& id) {
    if (id == preparingID_) return;
    preparingID_ = id;
    emit preparingIDChanged();
}

void Session::setFs(double fs) {
    if (fs == fs_) return;
    fs_ = fs;
    model_->update(songs_, fs_);
    emit fsChanged();
}

void Session::setExported(bool on) {
    if (on == exported_) return;
    exported_ = on;
    emit exportedChanged();
}
