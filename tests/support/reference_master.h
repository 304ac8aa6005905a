#pragma once

// The mastering chain as it was before it was made faster, kept only here: the program's must give
// the very same samples and numbers. Tests only.

#include "dsp/loudness.h"
#include "dsp/master.h"
#include "dsp/song_storage.h"
#include "dsp/two_section_filter.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <future>
#include <utility>
#include <vector>

namespace ReferenceMastering {

using namespace DSP;

namespace limiter {

// A fixed-capacity ring indexed by frame number; it holds the last `capacity` frames' values.
template <typename T> class FrameRing {
  public:
    explicit FrameRing(size_t atLeast) : values_(std::bit_ceil(atLeast)), mask_(values_.size() - 1) {}
    T& operator[](size_t frame) { return values_[frame & mask_]; }

  private:
    std::vector<T> values_;
    size_t mask_;
};

// The running minimum of the instant gain over the frames ahead: a monotonic queue of frames whose gains
// rise from front to back. Values travel with their frames, so the queue never looks back into a
// buffer that the limiter has already rewritten.
class ForwardMinimum {
  public:
    // Between two reads the queue holds the frames of one window plus the one just pushed.
    explicit ForwardMinimum(size_t window) : entries_(window + 2) {}

    void push(size_t frame, float gain) {
        while (size_ > 0 && entries_[front_ + size_ - 1].gain >= gain) --size_;
        entries_[front_ + size_++] = {frame, gain};
    }
    // The smallest gain of the frames pushed so far from `frame` on.
    float from(size_t frame) {
        while (entries_[front_].frame < frame) {
            ++front_;
            --size_;
        }
        return entries_[front_].gain;
    }

  private:
    struct Entry {
        size_t frame;
        float gain;
    };
    FrameRing<Entry> entries_;
    size_t front_ = 0, size_ = 0;
};

// out[j] = the largest magnitude at frame from + j over all channels that reach it, for j < count.
// NaN samples are passed over.
inline void framePeaks(const ChannelBuffer& channels, size_t from, size_t count, float* out) {
    std::fill(out, out + count, 0.0f);
    for (const auto& channel : channels) {
        const size_t n = channel.size() > from ? std::min(count, channel.size() - from) : 0;
        const float* x = channel.data() + from;
        for (size_t j = 0; j < n; ++j) {
            const float magnitude = std::fabs(x[j]);
            out[j] = magnitude > out[j] ? magnitude : out[j];
        }
    }
}

inline bool anySampleAbove(const ChannelBuffer& channels, size_t frames, float ceiling) {
    for (const auto& channel : channels)
        if (maxMagnitude(channel.data(), std::min(frames, channel.size())) > ceiling) return true;
    return false;
}

} // namespace limiter

inline bool limit(ChannelBuffer& channels, double sampleRate, float ceiling) {
    using namespace limiter;
    if (channels.empty() || channels[0].empty()) return false;
    const size_t frames = channels[0].size();
    if (!anySampleAbove(channels, frames, ceiling)) return false;

    const auto release = static_cast<float>(1 - std::exp(-1 / (0.15 * sampleRate))); // one pole, 150 ms
    // 5 ms, at least 8 frames; a window longer than the song behaves as one as long as the song.
    const double lookAheadFrames = 0.005 * sampleRate;
    const size_t lookAhead =
        std::min(frames, lookAheadFrames >= 9 && lookAheadFrames < 1e15 ? static_cast<size_t>(lookAheadFrames)
                                                                        : size_t{8});

    // One pass that runs lookAhead frames ahead of the frame being written, so the gain curves live in
    // rings of a few milliseconds instead of arrays as long as the song:
    //   instant: immediate attack down to ceiling / peak, exponential release towards 1;
    //   minimum: the smallest instant gain from this frame to lookAhead frames ahead;
    //   final:   the moving average of the minimum over the last lookAhead frames (a straight ramp
    //            down to each peak), never above the instant gain.
    // Frame peaks are gathered and the final gain applied a chunk at a time, in vector loops; the
    // chunk of peaks always lies ahead of every frame already rewritten.
    constexpr size_t chunk = 1024;
    std::vector<float> peaks(chunk), gains(chunk);
    size_t peaksFrom = 0;
    framePeaks(channels, 0, std::min(chunk, frames), peaks.data());

    FrameRing<float> instant(lookAhead + 1), minimum(lookAhead + 1);
    ForwardMinimum ahead(lookAhead);
    float running = 1;
    bool limited = false;
    double sum = 0; // of minimum over the last lookAhead frames
    size_t pushed = 0;
    for (size_t begin = 0; begin < frames; begin += chunk) {
        const size_t end = std::min(frames, begin + chunk);
        for (size_t l = begin; l < end; ++l) {
            for (const size_t last = std::min(l + lookAhead, frames - 1); pushed <= last; ++pushed) {
                if (pushed == peaksFrom + chunk) {
                    peaksFrom = pushed;
                    framePeaks(channels, peaksFrom, std::min(chunk, frames - peaksFrom), peaks.data());
                }
                const float peak = peaks[pushed - peaksFrom];
                const float target = peak > ceiling ? ceiling / peak : 1.0f;
                limited = limited || target < 1;
                running = std::min(running + (1 - running) * release, target);
                instant[pushed] = running;
                ahead.push(pushed, running);
            }
            minimum[l] = ahead.from(l);
            sum += minimum[l];
            if (l >= lookAhead) sum -= minimum[l - lookAhead];
            const auto average = static_cast<float>(sum / static_cast<double>(std::min(lookAhead, l + 1)));
            gains[l - begin] = std::min(instant[l], average);
        }
        for (auto& channel : channels)
            if (channel.size() > begin)
                multiply(channel.data() + begin, gains.data(), channel.data() + begin,
                         std::min(end, channel.size()) - begin);
    }
    return limited;
}

namespace chain {

// Mastering constants. Levels in dB or LUFS unless named otherwise.
constexpr double standardTarget = -14;
constexpr double loudTarget = -10;
constexpr double quietestMastered = -60; // toned loudness at or below this: left alone
constexpr double largestFirstGain = 40;
constexpr double gainHeadroom = 6;      // the gain may rise this far above the first gain
constexpr double firstCeiling = -1.2;   // limiter ceiling, sample value
constexpr double lowestCeiling = -4;    // the ceiling is lowered only while above this
constexpr double peakTarget = -1;       // dBTP
constexpr double peakTolerance = 0.005; // true peak this far above peakTarget is accepted
constexpr double extraCeilingStep = 0.03;
constexpr double smallestShortfall = 0.08; // LU below target that makes the gain rise
constexpr double shortfallGain = 1.4;
constexpr double capTolerance = 0.001;
constexpr int lastCeilingPass = 8;
constexpr int lastPass = 9;
constexpr double trimMargin = 0.02; // the final trim lands this far below peakTarget

inline float linear(double dB) {
    return static_cast<float>(std::pow(10.0, dB / 20));
}

// The sections run two at a time over two channels at a time, which is what keeps this pass short. The
// first pair of sections reads the input and writes the copy, so the input is read only once.
inline ChannelBuffer toneFiltered(const ChannelBuffer& channels, const std::vector<Biquad>& sections) {
    ChannelBuffer toned(channels.size());
    for (size_t c = 0; c < channels.size(); ++c) resizeForSong(toned[c], channels[c].size());
    bool copied = false;
    size_t s = 0;
    for (; s + 2 <= sections.size(); s += 2) {
        const TwoSectionFilter filter(sections[s], sections[s + 1]);
        const ChannelBuffer& source = copied ? toned : channels;
        for (size_t c = 0; c < channels.size(); c += 2) {
            const auto& a = source[c];
            TwoSectionFilter::State stateA, stateB;
            if (c + 1 < channels.size()) {
                const auto& b = source[c + 1];
                const size_t both = std::min(a.size(), b.size());
                filter.runPair(stateA, stateB, a.data(), b.data(), toned[c].data(), toned[c + 1].data(),
                               both);
                filter.run(stateA, a.data() + both, toned[c].data() + both, a.size() - both);
                filter.run(stateB, b.data() + both, toned[c + 1].data() + both, b.size() - both);
            } else {
                filter.run(stateA, a.data(), toned[c].data(), a.size());
            }
        }
        copied = true;
    }
    if (!copied) toned = channels;
    for (; s < sections.size(); ++s)
        for (auto& channel : toned) applyBiquad(sections[s], channel);
    return toned;
}

// work = source * gain, reusing work's storage from the previous pass.
inline void scaleInto(const ChannelBuffer& source, double gainDB, ChannelBuffer& work) {
    const float gain = linear(gainDB);
    work.resize(source.size());
    for (size_t c = 0; c < source.size(); ++c) {
        resizeForSong(work[c], source[c].size());
        scale(source[c].data(), gain, work[c].data(), source[c].size());
    }
}

} // namespace chain

inline Mastered master(const ChannelBuffer& channels, double sampleRate, const MasterSettings& settings) {
    using namespace chain;
    const auto sections = toneSections(settings.tone, sampleRate);
    // With tone filters the input's own loudness is only reported: it is measured on another core while
    // this one filters and measures the toned copy.
    std::future<double> inMeasured;
    if (!sections.empty())
        inMeasured = std::async(std::launch::async,
                                [&channels, sampleRate] { return loudness(channels, sampleRate); });
    const ChannelBuffer tonedCopy = sections.empty() ? ChannelBuffer() : toneFiltered(channels, sections);
    const ChannelBuffer& toned = sections.empty() ? channels : tonedCopy;

    const double tonedLUFS = loudness(toned, sampleRate);
    const double inLUFS = sections.empty() ? tonedLUFS : inMeasured.get();
    if (tonedLUFS <= quietestMastered)
        return {channels, {inLUFS, inLUFS, truePeakDB(channels), 0, false, false}};

    const double target = settings.loud ? loudTarget : standardTarget;
    double gain = std::min(largestFirstGain, target - tonedLUFS); // negative turns a loud song down
    const double gainCap = gain + gainHeadroom;
    double ceiling = firstCeiling;
    bool limited = false, capped = false;
    double outLUFS = nothingToMeasure, peak = nothingToMeasure;
    ChannelBuffer work;
    for (int pass = 0;;) {
        scaleInto(toned, gain, work);
        limited = ReferenceMastering::limit(work, sampleRate, linear(ceiling));
        peak = truePeakDB(work);
        if (peak - peakTarget > peakTolerance && pass <= lastCeilingPass && ceiling > lowestCeiling) {
            ceiling -= peak - peakTarget + extraCeilingStep;
            ++pass;
            continue;
        }
        outLUFS = loudness(work, sampleRate);
        if (limited && target - outLUFS >= smallestShortfall && pass != lastPass) {
            if (gain >= gainCap - capTolerance) {
                capped = true;
                break;
            }
            gain = std::min(gainCap, gain + shortfallGain * (target - outLUFS));
            ++pass;
            continue;
        }
        break;
    }

    if (peak > peakTarget) {
        const double trim = peakTarget - peak - trimMargin;
        const float factor = linear(trim);
        for (auto& channel : work) scale(channel.data(), factor, channel.data(), channel.size());
        outLUFS += trim;
        peak += trim;
        gain += trim;
    }
    return {std::move(work), {inLUFS, outLUFS, peak, gain, limited, capped}};
}

} // namespace ReferenceMastering
