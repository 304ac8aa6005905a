/*
 * Adapts the capture engine to the recorder interface by passing each call straight to the engine
 * it holds. The audio server is handed over to that engine at construction. Starting a take fixes
 * two of the engine's arguments, so callers choose just the source, the application rule and the
 * file.
 */
#pragma once

#include "capture/audio_server.h"
#include "capture/capture_engine.h"
#include "session/recorder.h"

#include <memory>

// The session's recorder on the capture engine: every take waits for sound, with no extra browser prefix.
class CaptureEngineRecorder final : public Recorder {
  public:
    explicit CaptureEngineRecorder(std::unique_ptr<AudioServer> server) : engine_(std::move(server)) {}

    void start(CaptureSource source, const ApplicationRule& application,
               const std::filesystem::path& take) override {
        engine_.start(source, take, std::nullopt, true, application);
    }
    void teardown() override { engine_.teardown(); }
    double sampleRate() const override { return engine_.sampleRate(); }
    // Passes on the engine's reference without a copy, so a change made through it reaches the
    // engine's own state.
    CaptureShared& shared() override { return engine_.shared(); }
    std::vector<Dropout> dropouts() const override { return engine_.dropouts(); }
    std::vector<AudioProcess> playingStreams() override { return engine_.audioProcesses(); }

  private:
    CaptureEngine engine_;
};
