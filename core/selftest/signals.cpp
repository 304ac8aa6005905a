/*
 * Builds the test signals sample by sample from seeded generators, so equal arguments give equal
 * audio. song() makes one piece with its own generator, while the noise floor draws from one the
 * caller passes in and so continues from stretch to stretch. testTake() and gaplessPlaylist()
 * string these pieces together at frame positions that the checks rely on.
 */
#include "selftest/signals.h"

#include <cmath>

namespace SelfTest {

int64_t framesOf(double seconds, double sampleRate) {
    // Rounded, since a product such as 0.3 times the rate may fall just below a whole number and
    // would lose a frame if truncated.
    return std::llround(seconds * sampleRate);
}

// An empty target gains its two channels here. The source must be a different buffer, as a vector
// cannot insert a range of itself.
void append(ChannelBuffer& to, const ChannelBuffer& from) {
    to.resize(2);
    for (size_t ch = 0; ch < 2; ++ch) to[ch].insert(to[ch].end(), from[ch].begin(), from[ch].end());
}

ChannelBuffer song(int64_t frames, double sampleRate, uint64_t seed, double scale, Gap gap) {
    ChannelBuffer out(2, std::vector<float>(static_cast<size_t>(frames)));
    Random random(seed);
    double lp = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        lp += (random.draw() - lp) * 0.08;
        // Falls from 1 to 0 in every half second: at t = 0.125 the phase is 0.25 and the envelope
        // 0.75^6, about 0.18.
        const double env = std::pow(1 - (2 * t - std::floor(2 * t)), 6);
        const double tone = 0.5 * std::sin(2 * M_PI * 55 * t) + 0.4 * std::sin(2 * M_PI * 220 * t);
        double x = (random.draw() * env * 0.9 + lp * 2.5 + tone * 0.5) * scale;
        // Zeroed after the draws, so a gap does not shift the random sequence and the samples
        // behind it stay as they would be without one. The right channel keeps its own small
        // noise.
        if (i >= gap.start && i < gap.end) x = 0;
        const auto n = static_cast<size_t>(i);
        out[0][n] = static_cast<float>(x);
        out[1][n] = static_cast<float>(x * 0.9 + random.draw() * scale / 10);
    }
    return out;
}

void appendNoiseFloor(ChannelBuffer& take, int64_t frames, Random& random) {
    take.resize(2);
    for (auto& channel : take)
        for (int64_t i = 0; i < frames; ++i) channel.push_back(random.draw() * 0.00015f);
}

ChannelBuffer testTake(double sampleRate) {
    ChannelBuffer take(2);
    Random floor(9);
    appendNoiseFloor(take, framesOf(1.5, sampleRate), floor);
    append(take, song(framesOf(12, sampleRate), sampleRate, 1, 0.03));
    appendNoiseFloor(take, framesOf(0.3, sampleRate), floor);
    // The gap counts from this song's start, not the take's. Its 80 ms must not split the song,
    // while the 0.3 s of floor before it must separate two songs.
    append(take, song(framesOf(15, sampleRate), sampleRate, 2, 0.95,
                      Gap{framesOf(7.00, sampleRate), framesOf(7.08, sampleRate)}));
    appendNoiseFloor(take, framesOf(2, sampleRate), floor);
    append(take, song(framesOf(10, sampleRate), sampleRate, 3, 0.25));
    appendNoiseFloor(take, framesOf(3, sampleRate), floor);
    append(take, song(framesOf(0.5, sampleRate), sampleRate, 4, 0.3));
    appendNoiseFloor(take, framesOf(1, sampleRate), floor);
    return take;
}

ChannelBuffer gaplessPlaylist() {
    constexpr double sampleRate = 48000;
    ChannelBuffer list(2);
    append(list, song(960000, sampleRate, 11, 0.3));
    append(list, song(1200000, sampleRate, 12, 0.3));
    append(list, song(720000, sampleRate, 13, 0.3));
    // The joins are the running sums of the lengths: 960000, then 960000 + 1200000. Each dip
    // covers 1432 + 1447 + 1 = 2880 frames, 60 ms, and is lowered by about 34 dB rather than
    // silenced.
    for (const int64_t join : {int64_t{960000}, int64_t{2160000}})
        for (int64_t i = join - 1432; i <= join + 1447; ++i)
            for (auto& channel : list) channel[static_cast<size_t>(i)] *= 0.02f;
    return list;
}

} // namespace SelfTest
