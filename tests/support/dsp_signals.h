#pragma once

// Generated test signals for the loudness, true-peak and mastering tests.

#include "dsp/channel_buffer.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace Signals {

inline size_t framesOf(double seconds, double sampleRate) {
    return static_cast<size_t>(seconds * sampleRate);
}

// amplitude * sin(2 pi f t + phase), computed in double and rounded once.
inline std::vector<float> sine(size_t frames, double sampleRate, double frequency, double amplitude,
                               double phase = 0) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(
            amplitude *
            std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate + phase));
    return out;
}

inline std::vector<float> noise(size_t frames, double amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<float> out(frames);
    for (auto& x : out) x = static_cast<float>(uniform(random));
    return out;
}

// Raised-cosine ramps at both ends, so a signal has no abrupt onset.
inline void softEdges(std::vector<float>& channel, size_t rampFrames) {
    const size_t n = std::min(rampFrames, channel.size() / 2);
    for (size_t j = 0; j < n; ++j) {
        const auto w =
            static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / n));
        channel[j] *= w;
        channel[channel.size() - 1 - j] *= w;
    }
}

inline ChannelBuffer both(const std::vector<float>& channel) {
    return {channel, channel};
}

enum class SongKind { quiet, hot, dynamic, pop };

// A few seconds with the shape of a song: bass, a chord, a kick every half second and noise for the
// cymbals, the right channel a little different from the left.
//   quiet: everything around -35 LUFS;
//   hot: dense and close to full scale, louder than either target;
//   dynamic: a soft first half, then a loud second half with strong kicks that the limiter must catch;
//   pop: peaks near full scale, the kick a little above the rest.
inline ChannelBuffer song(SongKind kind, double sampleRate, double seconds) {
    const size_t frames = framesOf(seconds, sampleRate);
    ChannelBuffer out(2, std::vector<float>(frames));
    std::mt19937 random(11);
    std::uniform_real_distribution<double> hiss(-1, 1);
    const double twoPi = 2 * std::numbers::pi;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double beat = std::fmod(t, 0.5);
        const double kick = std::exp(-beat * 18) * std::sin(twoPi * (50 + 80 * std::exp(-beat * 30)) * beat);
        const double bass = 0.25 * std::sin(twoPi * 55 * t) * (0.6 + 0.4 * std::sin(twoPi * 0.7 * t));
        const double chord =
            0.12 * (std::sin(twoPi * 220 * t) + std::sin(twoPi * 277.18 * t) + std::sin(twoPi * 329.63 * t));
        const double hat = 0.08 * hiss(random) * std::exp(-std::fmod(t, 0.25) * 40);
        double level = 1, kickLevel = 0.5;
        switch (kind) {
        case SongKind::pop:
            kickLevel = 0.55;
            break;
        case SongKind::quiet:
            level = 0.02;
            break;
        case SongKind::hot:
            level = 3, kickLevel = 0.3;
            break;
        case SongKind::dynamic:
            level = t < seconds / 2 ? 0.08 : 1.0;
            kickLevel = t < seconds / 2 ? 0.2 : 1.0;
            break;
        }
        const double left = level * (kickLevel * kick + bass + chord + hat);
        const double right = level * (kickLevel * kick + bass + 0.9 * chord - hat);
        // The hot song is driven into a soft clipper, as records mastered loud are.
        out[0][i] = static_cast<float>(kind == SongKind::hot ? std::tanh(left) : left);
        out[1][i] = static_cast<float>(kind == SongKind::hot ? std::tanh(right) : right);
    }
    softEdges(out[0], framesOf(0.01, sampleRate));
    softEdges(out[1], framesOf(0.01, sampleRate));
    return out;
}

} // namespace Signals
