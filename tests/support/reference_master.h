#pragma once

// The limiter and the mastering passes written straight from their definitions, one plain loop per
// step over arrays as long as the song: slow, and sharing nothing with the program's chain but the
// measurements it is defined by (loudness and true peak, checked against libebur128 on their own) and the
// tone filters' coefficients (checked by their responses). The program's chain must give the very same
// samples and numbers. Tests only.

#include "dsp/biquad.h"
#include "dsp/loudness.h"
#include "dsp/master.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace ReferenceMastering {

// Where the channels reach frame i, the largest magnitude among them; a sample that is not a number
// is never larger than anything.
inline float peakAt(const ChannelBuffer& channels, size_t i) {
    float peak = 0;
    for (const auto& channel : channels)
        if (i < channel.size() && std::fabs(channel[i]) > peak) peak = std::fabs(channel[i]);
    return peak;
}

inline bool limit(ChannelBuffer& channels, double sampleRate, float ceiling) {
    if (channels.empty() || channels[0].empty()) return false;
    const size_t frames = channels[0].size();

    // The instant gain: down at once to what the frame's peak allows, back up towards 1 with a one-pole
    // release of 150 ms.
    const auto release = static_cast<float>(1 - std::exp(-1 / (0.15 * sampleRate)));
    std::vector<float> instant(frames);
    float running = 1;
    bool limited = false;
    for (size_t i = 0; i < frames; ++i) {
        const float peak = peakAt(channels, i);
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        if (target < 1) limited = true;
        running = std::min(running + (1 - running) * release, target);
        instant[i] = running;
    }
    if (!limited) return false;

    // 5 ms ahead, at least 8 frames.
    const double fiveMilliseconds = 0.005 * sampleRate;
    const size_t lookAhead = fiveMilliseconds >= 9 ? static_cast<size_t>(fiveMilliseconds) : 8;

    // The smallest instant gain of each frame and the lookAhead frames after it (as many as there are),
    // kept by a queue of frames whose gains rise from front to back.
    std::vector<float> ahead(frames);
    std::deque<size_t> rising;
    size_t next = 0;
    for (size_t k = 0; k < frames; ++k) {
        for (; next <= std::min(k + lookAhead, frames - 1); ++next) {
            while (!rising.empty() && instant[rising.back()] >= instant[next]) rising.pop_back();
            rising.push_back(next);
        }
        while (rising.front() < k) rising.pop_front();
        ahead[k] = instant[rising.front()];
    }

    // Smoothed by the mean of the last lookAhead minima, never above the instant gain itself.
    std::vector<float> gain(frames);
    double sum = 0;
    for (size_t l = 0; l < frames; ++l) {
        sum += ahead[l];
        if (l >= lookAhead) sum -= ahead[l - lookAhead];
        const double divisor = static_cast<double>(std::min(lookAhead, l + 1));
        gain[l] = std::min(instant[l], static_cast<float>(sum / divisor));
    }
    for (auto& channel : channels)
        for (size_t i = 0; i < std::min(frames, channel.size()); ++i) channel[i] *= gain[i];
    return true;
}

inline float linear(double dB) {
    return static_cast<float>(std::pow(10.0, dB / 20));
}

// Each section over each channel from a zero state, in transposed direct form II with the state in
// double and every output stored as float.
inline ChannelBuffer toneFiltered(ChannelBuffer channels, const std::vector<DSP::Biquad>& sections) {
    for (const auto& q : sections)
        for (auto& channel : channels) {
            double s1 = 0, s2 = 0;
            for (auto& sample : channel) {
                const double x = sample;
                const double y = q.b0 * x + s1;
                s1 = q.b1 * x - q.a1 * y + s2;
                s2 = q.b2 * x - q.a2 * y;
                sample = static_cast<float>(y);
            }
        }
    return channels;
}

inline ChannelBuffer scaled(ChannelBuffer channels, float factor) {
    for (auto& channel : channels)
        for (auto& sample : channel) sample *= factor;
    return channels;
}

inline DSP::Mastered master(const ChannelBuffer& channels, double sampleRate,
                            const DSP::MasterSettings& settings) {
    const auto sections = DSP::toneSections(settings.tone, sampleRate);
    const ChannelBuffer toned = toneFiltered(channels, sections);
    const double inLUFS = DSP::loudness(channels, sampleRate);
    const double tonedLUFS = sections.empty() ? inLUFS : DSP::loudness(toned, sampleRate);
    if (tonedLUFS <= -60) return {channels, {inLUFS, inLUFS, DSP::truePeakDB(channels), 0, false, false}};

    const double target = settings.loud ? -10 : -14;
    double gain = std::min(40.0, target - tonedLUFS);
    const double gainCap = gain + 6;
    double ceiling = -1.2;
    bool limited = false, capped = false;
    double outLUFS = 0, peak = 0;
    ChannelBuffer work;
    for (int pass = 0;;) {
        work = scaled(toned, linear(gain));
        limited = limit(work, sampleRate, linear(ceiling));
        peak = DSP::truePeakDB(work);
        if (peak + 1 > 0.005 && pass <= 8 && ceiling > -4) {
            ceiling -= peak + 1 + 0.03;
            ++pass;
            continue;
        }
        outLUFS = DSP::loudness(work, sampleRate);
        if (limited && target - outLUFS >= 0.08 && pass != 9) {
            if (gain >= gainCap - 0.001) {
                capped = true;
                break;
            }
            gain = std::min(gainCap, gain + 1.4 * (target - outLUFS));
            ++pass;
            continue;
        }
        break;
    }

    if (peak > -1) {
        const double trim = -1 - peak - 0.02;
        work = scaled(std::move(work), linear(trim));
        outLUFS += trim;
        peak += trim;
        gain += trim;
    }
    return {std::move(work), {inLUFS, outLUFS, peak, gain, limited, capped}};
}

} // namespace ReferenceMastering
