#pragma once

#include "session/recorder.h"

#include <atomic>
#include <memory>

// The capture of a screenshot run: nothing is recorded, and the take never gets a file. The run sets what
// the audio thread would share; every step of the recording reads the peaks set here, so the meters hold
// their level for the picture instead of falling.
class ShotCapture final : public Recorder {
  public:
    void start(CaptureSource, const ApplicationRule&, const std::filesystem::path&) override {
        shared_.reset();
        shared_.gated = true;
    }
    void teardown() override {}
    double sampleRate() const override { return 48000; }
    CaptureShared& shared() override {
        shared_.peakL = peakL;
        shared_.peakR = peakR;
        return shared_;
    }

    std::vector<Dropout> dropouts() const override { return {}; }
    std::vector<AudioProcess> playingStreams() override { return {}; }

    float peakL = 0;
    float peakR = 0;
    // Whether the run's player names its title; asked on the now-playing watcher's thread, which may outlive
    // this capture by a moment at the end of the run.
    std::shared_ptr<std::atomic<bool>> titled = std::make_shared<std::atomic<bool>>(false);

  private:
    CaptureShared shared_;
};
