#pragma once

#include <cstdint>
#include <memory>

struct TonePlayerState;

// A sine tone that this test process itself plays into the PipeWire graph, through a playback stream of
// its own that connects to the default sink, until the player is destroyed.
class TonePlayer {
  public:
    TonePlayer(double frequency, float amplitude);
    // Instead of a tone, a ramp whose every frame names the frame of the graph's clock it was played at
    // (clockRampFrame reads it back). It keeps to the clock when this process misses cycles: the graph
    // hears silence for them, and the ramp goes on where the clock is, as a device's input would.
    static std::unique_ptr<TonePlayer> clockRamp();
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Whether the stream runs (has been linked and is being processed) within a few seconds.
    bool waitUntilPlaying();

  private:
    TonePlayer();
    void start();

    std::unique_ptr<TonePlayerState> s_;
};

// The frames the clock ramp runs through before it starts again: longer than any take it is heard in.
constexpr int64_t clockRampPeriod = int64_t{1} << 19;
// The clock frame, modulo clockRampPeriod, that a level of the clock ramp names.
int64_t clockRampFrame(float level);
