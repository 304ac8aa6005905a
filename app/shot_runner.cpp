#include "app/shot_runner.h"

#include "session/session.h"
#include "strings/l.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double sampleFs = 48000;

// Four songs of 214, 187, 241 and 176 s, 0.3 s apart, named in the run's language.
QList<Song> sampleSongs(Lang lang) {
    const bool zhT = lang == Lang::zhT;
    const bool zhS = lang == Lang::zhS;
    const QString names[] = {
        zhT   ? "夏夜的海邊"
        : zhS ? "夏夜的海边"
              : "Summer Night Shore",
        zhT   ? "週會記錄"
        : zhS ? "周会记录"
              : "Weekly Meeting",
        zhT   ? "鼓組取樣"
        : zhS ? "鼓组采样"
              : "Drum Samples",
        QString::fromStdString(L::format(L::s(K::itemName), 4)),
    };
    const double lengths[] = {214, 187, 241, 176};
    QList<Song> songs;
    int64_t start = 0;
    for (int i = 0; i < 4; ++i) {
        Song song;
        song.name = names[i];
        song.start = start;
        song.end = start + static_cast<int64_t>(lengths[i] * sampleFs);
        start = song.end + 14400;
        songs.append(song);
    }
    return songs;
}

} // namespace

ShotRunner::ShotRunner(Session& session, QQuickWindow& window, std::filesystem::path folder,
                       std::function<void()> languageChanged)
    : session_(session), window_(window), folder_(std::move(folder)),
      languageChanged_(std::move(languageChanged)) {
    delay_.setSingleShot(true);
    delay_.setInterval(600);
    connect(&delay_, &QTimer::timeout, this, &ShotRunner::takeImage);
}

std::vector<ShotRunner::Stage> ShotRunner::stages() {
    using Phase = Session::Phase;
    const Lang lang = L::lang();
    std::vector<Stage> list = {
        {"1-idle", [] {}},
        {"2a-waiting",
         [this] { session_.stage({.phase = Phase::recording, .waiting = true, .elapsed = 0.0}); }},
        {"2-recording",
         [this] {
             session_.stage({.phase = Phase::recording,
                             .waiting = false,
                             .elapsed = 83.0,
                             .levelL = 0.42f,
                             .levelR = 0.36f});
         }},
        {"3-review", [this, lang] { session_.stage({.phase = Phase::review, .songs = sampleSongs(lang)}); }},
        {"4-review-loud",
         [this] {
             session_.setMasterTone("warm");
             session_.setMasterLoud(true);
             session_.setFormatName("m4a");
         }},
        {"5-done", [this] { session_.stage({.phase = Phase::done, .exportedCount = 4}); }},
    };
    if (const char* code = std::getenv("TIDEMARK_TEST_SWITCH_LANG")) {
        const QString switchTo = QString::fromUtf8(code);
        list.push_back({"6-switch-to-" + switchTo, [this, switchTo] {
                            session_.stage({.phase = Phase::idle});
                            session_.setLanguage(switchTo);
                            L::forced = switchTo.toStdString();
                            if (languageChanged_) languageChanged_();
                        }});
    }
    return list;
}

void ShotRunner::start() {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    const auto code = ::code(L::lang());
    code_ = QString::fromUtf8(code.data(), qsizetype(code.size()));
    // A window that is never shown is never resized by the platform: its content gets the window's size
    // here, so that it is laid out as it would be on screen.
    if (QQuickItem* content = window_.contentItem()) content->setSize(window_.size());
    stages_ = stages();
    next_ = 0;
    runStage();
}

void ShotRunner::runStage() {
    stages_[next_].action();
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
