#pragma once

#include "session/session.h"
#include "session/session_folders.h"
#include "support/fake_session_services.h"
#include "support/qt_events.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QSettings>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sndfile.h>
#include <thread>
#include <vector>

// A session on fakes, with its settings, its working folder and the home folder inside a fresh temporary
// folder, and an application object for its timers and its deliveries.
class SessionTest : public testing::Test {
  protected:
    SessionTest() {
        ensureCoreApplication();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((dir / "config").string()));
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        setenv("HOME", (dir / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("TIDEMARK_EXPORT_DIR");
    }

    std::unique_ptr<Session> makeSession(SessionLaunch launch = {}) {
        return std::make_unique<Session>(fakeServices(desk), launch);
    }

    // Turns the event loop until `done` holds, at most `seconds`.
    static bool waitFor(const std::function<bool()>& done, double seconds = 60) {
        return turnEventsUntil(done, seconds);
    }

    // Turns the event loop for a while.
    static void turn(double seconds) {
        waitFor([] { return false; }, seconds);
    }

    // A stereo 48 kHz WAV take: 1 s of silence, then each song a tone of its own length and amplitude
    // with 2 s of silence after it.
    std::filesystem::path writeTake(const std::string& name, const std::vector<double>& seconds,
                                    float amplitude = 0.3f) {
        std::vector<float> channel(48000, 0.0f);
        for (size_t i = 0; i < seconds.size(); ++i) {
            const auto frames = static_cast<size_t>(seconds[i] * 48000);
            for (size_t j = 0; j < frames; ++j)
                channel.push_back(
                    amplitude * static_cast<float>(std::sin(0.05 * static_cast<double>(j) * (1 + 0.5 * i))));
            channel.insert(channel.end(), 96000, 0.0f);
        }
        const auto file = dir / name;
        writeSoundFile(file, {channel, channel}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        return file;
    }

    // Analyses a take and waits for the review.
    void review(Session& session, const std::filesystem::path& take) {
        session.analyze(QString::fromStdString(take.string()));
        ASSERT_TRUE(waitFor([&] { return session.phase() != Session::Phase::analyzing; }));
        ASSERT_EQ(session.phase(), Session::Phase::review);
    }

    TempDir dir;
    std::shared_ptr<FakeDesk> desk = std::make_shared<FakeDesk>();
};
