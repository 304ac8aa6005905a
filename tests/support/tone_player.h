#pragma once

#include <memory>

struct TonePlayerState;

// A sine tone that this test process itself plays into the PipeWire graph, through a playback stream of
// its own that connects to the default sink, until the player is destroyed.
class TonePlayer {
  public:
    TonePlayer(double frequency, float amplitude);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Whether the stream runs (has been linked and is being processed) within a few seconds.
    bool waitUntilPlaying();

  private:
    std::unique_ptr<TonePlayerState> s_;
};
