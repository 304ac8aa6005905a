#pragma once

#include "audio/audio_io.h"
#include "capture/capture_error.h"
#include "session/session_services.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The session's services in memory. The test keeps the state; the session owns the services, which only
// point at it. The test plays the part of the capture, the player, the desktop and the clock.
struct FakeDesk {
    // The capture.
    CaptureShared shared;
    std::optional<CaptureError> startError;
    double sampleRate = 48000;
    int starts = 0;                           // tried, failed ones too
    std::vector<std::filesystem::path> takes; // every take started
    int teardowns = 0;
    std::optional<std::filesystem::path> recorded; // copied into the take at teardown: what "was played"
    std::vector<Dropout> dropouts;                 // where the take "lost" frames
    CaptureSource startedSource = CaptureSource::browsers; // of the last take started
    ApplicationRule startedApplication;                    // of the last take started
    std::vector<AudioProcess> streams;                     // the streams "playing now"

    // The player: the samples of every file it was given, read when it was given.
    std::vector<ChannelBuffer> played;
    std::function<void()> finished; // of the current playback
    bool playing = false;
    bool playFails = false;

    // The media player: what it names as playing now. Asked on the now-playing watcher's thread.
    void nowPlaying(std::optional<NowPlayingInfo> info) {
        std::lock_guard guard(nowPlayingLock);
        named = std::move(info);
    }
    std::optional<NowPlayingInfo> askNowPlaying() {
        std::lock_guard guard(nowPlayingLock);
        return named;
    }

    // The desktop.
    std::vector<std::string> calls;

    // The clock.
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 30));

  private:
    std::mutex nowPlayingLock;
    std::optional<NowPlayingInfo> named;
};

class FakeRecorder final : public Recorder {
  public:
    explicit FakeRecorder(std::shared_ptr<FakeDesk> desk) : d_(std::move(desk)) {}
    void start(CaptureSource source, const ApplicationRule& application,
               const std::filesystem::path& take) override {
        d_->startedSource = source;
        d_->startedApplication = application;
        ++d_->starts;
        if (d_->startError) throw *d_->startError;
        d_->takes.push_back(take);
        d_->shared.reset();
        d_->shared.gated = true;
        writeBytes(take, "");
    }
    void teardown() override {
        ++d_->teardowns;
        if (d_->recorded && !d_->takes.empty())
            std::filesystem::copy_file(*d_->recorded, d_->takes.back(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    double sampleRate() const override { return d_->sampleRate; }
    CaptureShared& shared() override { return d_->shared; }
    std::vector<Dropout> dropouts() const override { return d_->dropouts; }
    std::vector<AudioProcess> playingStreams() override { return d_->streams; }

  private:
    std::shared_ptr<FakeDesk> d_;
};

class FakePlayer final : public PreviewPlayer {
  public:
    explicit FakePlayer(std::shared_ptr<FakeDesk> desk) : d_(std::move(desk)) {}
    bool play(const std::filesystem::path& file, std::function<void()> finished) override {
        stop();
        if (d_->playFails) return false;
        d_->played.push_back(AudioIO::read(file, 0, 1LL << 40));
        d_->finished = std::move(finished);
        d_->playing = true;
        return true;
    }
    void stop() override {
        d_->finished = nullptr;
        d_->playing = false;
    }

  private:
    std::shared_ptr<FakeDesk> d_;
};

class FakeDesktop final : public Desktop {
  public:
    explicit FakeDesktop(std::shared_ptr<FakeDesk> desk) : d_(std::move(desk)) {}
    void inhibitSleep(const QString& reason) override {
        d_->calls.push_back("inhibit " + reason.toStdString());
    }
    void releaseSleep() override { d_->calls.push_back("release"); }
    void revealFolder(const std::filesystem::path& folder) override {
        d_->calls.push_back("reveal " + folder.string());
    }
    void openFolder(const std::filesystem::path& folder) override {
        d_->calls.push_back("open " + folder.string());
    }
    void openSoundSettings() override { d_->calls.push_back("sound settings"); }

  private:
    std::shared_ptr<FakeDesk> d_;
};

inline SessionServices fakeServices(const std::shared_ptr<FakeDesk>& desk) {
    SessionServices services;
    services.recorder = std::make_unique<FakeRecorder>(desk);
    services.nowPlaying = [desk] { return desk->askNowPlaying(); };
    services.player = std::make_unique<FakePlayer>(desk);
    services.desktop = std::make_unique<FakeDesktop>(desk);
    services.now = [desk] { return desk->now; };
    return services;
}
