#include "app/shot_runner.h"

#include "audio/audio_io.h"
#include "capture/take_file.h"
#include "session/session.h"
#include "strings/l.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>

namespace {

// The sample take's rate: low, so that its quarter of an hour is written and read in a moment.
constexpr double sampleTakeRate = 8000;
constexpr double songSeconds[] = {214, 187, 241, 176};

// Four songs of 214, 187, 241 and 176 s and a little more, each a tone after a second of silence, and a
// second of silence at the end. Each tone is a quarter of a second short of its song: the analysis gives
// every song a lead of 0.03 s and a tail of 0.25 s beyond its loud blocks.
ChannelBuffer sampleTake() {
    std::vector<float> channel;
    for (size_t i = 0; i < std::size(songSeconds); ++i) {
        channel.insert(channel.end(), static_cast<size_t>(sampleTakeRate), 0.0f);
        const auto frames = static_cast<size_t>((songSeconds[i] - 0.25) * sampleTakeRate);
        for (size_t j = 0; j < frames; ++j)
            channel.push_back(0.3f *
                              static_cast<float>(std::sin(0.05 * static_cast<double>(j) * (1 + 0.5 * i))));
    }
    channel.insert(channel.end(), static_cast<size_t>(sampleTakeRate), 0.0f);
    return {channel, channel};
}

// The names the user gave the first three songs, in the run's language; the fourth keeps its number.
std::vector<QString> sampleNames(Lang lang) {
    const bool zhT = lang == Lang::zhT;
    const bool zhS = lang == Lang::zhS;
    return {
        zhT   ? "夏夜的海邊"
        : zhS ? "夏夜的海边"
              : "Summer Night Shore",
        zhT   ? "週會記錄"
        : zhS ? "周会记录"
              : "Weekly Meeting",
        zhT   ? "鼓組取樣"
        : zhS ? "鼓组采样"
              : "Drum Samples",
    };
}

// A cover as a player leaves one: a small PNG, here a dusk sky over the sea.
SharedCoverArt sampleCover() {
    QImage picture(96, 96, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y,
                                  y < 60 ? QColor::fromHsv(20 + y / 3, 160, 250 - y * 2)
                                         : QColor::fromHsv(205, 170, 120 - (y - 60) + x / 8));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return SharedCoverArt(CoverArt{.type = CoverArt::Type::png, .bytes = bytes.toStdString()});
}

// What the player named while the sample take played: the first two songs with their artist, album and
// cover, the third (and, its mark running on, the fourth) by its title alone.
std::vector<TitleMark> sampleMarks() {
    const auto at = [](double seconds) { return static_cast<int64_t>(seconds * sampleTakeRate); };
    return {TitleMark{.frame = at(1.5),
                      .title = "Lanterns",
                      .artist = "Harbor Lights",
                      .duration = songSeconds[0],
                      .album = "Tidal Songs",
                      .cover = sampleCover()},
            TitleMark{.frame = at(1 + songSeconds[0] + 1.5),
                      .title = "Northbound",
                      .artist = "Mira Okafor",
                      .duration = songSeconds[1],
                      .album = "Field Recordings"},
            TitleMark{.frame = at(1 + songSeconds[0] + 1 + songSeconds[1] + 1.5),
                      .title = "Undertow",
                      .artist = "",
                      .duration = songSeconds[2]}};
}

} // namespace

SessionServices ShotRunner::services(ShotCapture*& capture) {
    auto recorder = std::make_unique<ShotCapture>();
    capture = recorder.get();
    SessionServices services;
    services.recorder = std::move(recorder);
    services.nowPlaying = [titled = capture->titled] {
        if (!titled->load()) return std::optional<NowPlayingInfo>();
        NowPlayingInfo info;
        info.title = "Summer Night Shore";
        info.artist = "The Low Tides";
        info.client = "firefox";
        info.playing = true;
        return std::optional<NowPlayingInfo>(info);
    };
    // The keys a desktop with the shortcut portal reports, the same on every machine.
    services.shortcut->setTrigger(QStringLiteral("Ctrl+Alt+R"));
    // The same roomy disk on every machine, so that the record screen's time left reads the same.
    services.freeSpace = [](const std::filesystem::path&) {
        return std::optional<uint64_t>(uint64_t{120} << 30);
    };
    return services;
}

ShotRunner::ShotRunner(Session& session, ShotCapture& capture, QQuickWindow& window,
                       std::filesystem::path folder)
    : session_(session), capture_(capture), window_(window), folder_(std::move(folder)) {
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, &ShotRunner::waitForStage);
    delay_.setSingleShot(true);
    delay_.setInterval(600);
    connect(&delay_, &QTimer::timeout, this, &ShotRunner::takeImage);
}

std::vector<ShotRunner::Stage> ShotRunner::stages() {
    using Phase = Session::Phase;
    const auto phaseIs = [this](Phase phase) { return [this, phase] { return session_.phase() == phase; }; };
    std::vector<Stage> list = {
        {"1-idle", [] {}},
        {"1b-last-take",
         [this] {
             // A take of 12:34 left by an earlier run, at a rate so low that it is written at once.
             const auto folder = std::filesystem::path(work_.path().toStdString());
             constexpr double lastTakeFs = 100;
             const std::vector<float> frames(static_cast<size_t>(754 * lastTakeFs) * 2, 0.0f);
             {
                 const SoundFileHandle take =
                     createTakeFile(folder / WorkFolderFiles::takeName(1), lastTakeFs);
                 sf_writef_float(take.get(), frames.data(), static_cast<sf_count_t>(frames.size() / 2));
             } // closed, as an earlier run left it
             session_.findLastTake(folder);
         }},
        {"1c-menu",
         [this] {
             // The application's menu, with the last take offered, opened at the header's right end.
             QMetaObject::invokeMethod(window_.findChild<QObject*>("appMenus"), "popup",
                                       Q_ARG(QVariant, window_.width() - 16), Q_ARG(QVariant, 24));
         }},
        {"1d-settings",
         [this] {
             // The settings, with the keys the desktop bound for the recording.
             QMetaObject::invokeMethod(window_.findChild<QObject*>("appMenu"), "close");
             QMetaObject::invokeMethod(window_.findChild<QObject*>("header"), "openSettings");
         }},
        // On a desktop that binds no keys for programs, the command to bind by hand.
        {"1e-settings-no-shortcut", [this] { session_.shortcut()->markUnavailable(); }},
        {"2a-waiting",
         [this] {
             QMetaObject::invokeMethod(window_.findChild<QObject*>("settingsMenu"), "close");
             session_.startRecording(false);
         }},
        {"2-recording",
         [this] {
             // 83 s of take: a song, a pause at 38 s, and another song loud until now, whose title the
             // player names.
             CaptureShared& shared = capture_.shared();
             shared.gated = false;
             shared.frames = 40 * 48000;
             shared.lastLoudFrame = 38 * 48000;
             session_.recording().tick();
             shared.frames = 83 * 48000;
             shared.lastLoudFrame = 83 * 48000;
             capture_.peakL = 0.42f;
             capture_.peakR = 0.36f;
             capture_.titled->store(true);
         },
         [this] { return !session_.recording().nowTitle().isEmpty(); }},
        {"3-review",
         [this] {
             // The capture falls silent and the take is dropped; the sample take is opened instead.
             capture_.shared().gated = true;
             session_.recording().tick();
             session_.stopRecording();
             const auto take = std::filesystem::path(work_.path().toStdString()) / "sample.wav";
             AudioIO::write(take, sampleTake(), sampleTakeRate, ExportFormat::wav);
             session_.setTitleMarks(sampleMarks());
             session_.analyze(QString::fromStdString(take.string()));
         },
         phaseIs(Phase::review),
         [this] {
             const auto names = sampleNames(L::lang());
             for (size_t i = 0; i < names.size(); ++i)
                 session_.review().rename(session_.review().songs()[qsizetype(i)].id, names[i]);
         }},
        {"4-review-loud",
         [this] {
             session_.settings().setMasterTone("warm");
             session_.settings().setMasterLoud(true);
             session_.settings().setFormatName("m4a");
             session_.settings().setFileNames(QStringLiteral("[{artist}/]{track:02} {title}"));
         }},
        {"5-done",
         [this] {
             // The done screen does not show the format, and the sample take's quarter of an hour takes
             // half a minute to encode as M4A, but a moment to write as WAV.
             session_.settings().setFormatName("wav");
             session_.exportTo(work_.path());
         },
         phaseIs(Phase::done)},
    };
    if (const char* code = std::getenv("TIDEMARK_TEST_SWITCH_LANG")) {
        const QString switchTo = QString::fromUtf8(code);
        list.push_back({"6-switch-to-" + switchTo, [this, switchTo] {
                            session_.reset();
                            // Over "--lang" too, which the setting alone would leave in force.
                            L::forced = switchTo.toStdString();
                            session_.settings().setLanguage(switchTo);
                        }});
    }
    return list;
}

void ShotRunner::start() {
    const auto code = ::code(L::lang());
    code_ = QString::fromUtf8(code.data(), qsizetype(code.size()));
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    // A window that is never shown is never resized by the platform: its content gets the window's size
    // here, so that it is laid out as it would be on screen.
    if (QQuickItem* content = window_.contentItem()) content->setSize(window_.size());
    stages_ = stages();
    next_ = 0;
    runStage();
}

void ShotRunner::runStage() {
    stages_[next_].action();
    poll_.start();
    waitForStage();
}

void ShotRunner::waitForStage() {
    if (!poll_.isActive() || !stages_[next_].reached()) return;
    poll_.stop();
    stages_[next_].thenDo();
    delay_.start();
}

void ShotRunner::takeImage() {
    if (!window_.contentItem() || window_.contentItem()->childItems().isEmpty()) {
        std::fflush(stdout);
        std::_Exit(4);
    }
    const QImage image = window_.grabWindow();
    const auto file = folder_ / (stages_[next_].name + "-" + code_ + ".png").toStdString();
    // A failed write leaves only a missing file; the run goes on.
    if (!image.isNull()) image.save(QString::fromStdString(file.string()), "PNG");
    if (++next_ < stages_.size())
        runStage();
    else
        QCoreApplication::quit();
}
