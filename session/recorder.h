#pragma once

#include "capture/application_rule.h"
#include "capture/audio_server.h"
#include "capture/capture_shared.h"
#include "capture/capture_source.h"
#include "capture/dropout.h"

#include <filesystem>
#include <vector>

// What the session needs of the capture: start a take that waits for sound, end it, and the state the
// audio thread shares while it runs. Called on the main thread only.
class Recorder {
  public:
    virtual ~Recorder() = default;

    // Starts a take into `take`, written from the first loud buffer on (with its pre-roll); `application`
    // is the one the source `application` takes. Throws CaptureError, and is then idle.
    virtual void start(CaptureSource source, const ApplicationRule& application,
                       const std::filesystem::path& take) = 0;
    // Ends the take and completes its file. Safe at any time, also twice.
    virtual void teardown() = 0;
    // The take's sample rate, after a successful start.
    virtual double sampleRate() const = 0;
    virtual CaptureShared& shared() = 0;
    // Where the last take holds silence for frames the capture lost, once teardown() has completed it.
    virtual std::vector<Dropout> dropouts() const = 0;
    // The streams that play now; none when the sound server cannot be reached.
    virtual std::vector<AudioProcess> playingStreams() = 0;
};
