#pragma once

#include "dsp/channel_buffer.h"

#include <cstdint>

// The self-test's synthetic audio, the same on every machine.
namespace SelfTest {

// A 64-bit linear congruential generator; each draw is the upper half of the new state as a signed
// 32-bit number scaled into [-1, 1).
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    float draw() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>(static_cast<int32_t>(state_ >> 32)) / 2147483648.0f;
    }

  private:
    uint64_t state_;
};

// Half-open frame range whose left channel (and so the shared part of the right) is zero.
struct Gap {
    int64_t start = 0;
    int64_t end = 0;
};

// Music-like noise: low-passed noise, a hit twice a second and two low tones, scaled.
ChannelBuffer song(int64_t frames, double sampleRate, uint64_t seed, double scale, Gap gap = {});

// A quiet floor near -76 dBFS, drawn from a generator the whole take shares.
void appendNoiseFloor(ChannelBuffer& take, int64_t frames, Random& random);

// The test take: three songs of 12, 15 and 10 s (the second loud, with an 80 ms dropout), a blip too
// short to be a song, and a noise floor between them.
ChannelBuffer testTake(double sampleRate);

// Three songs of 20, 25 and 15 s at 48 kHz joined without gaps, dipped around the joins.
ChannelBuffer gaplessPlaylist();

// Appends one buffer's channels to another's.
void append(ChannelBuffer& to, const ChannelBuffer& from);

int64_t framesOf(double seconds, double sampleRate);

} // namespace SelfTest
