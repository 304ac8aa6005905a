#include "dsp/master.h"
#include "dsp/song_storage.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace DSP {
namespace {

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

// out[j] = the largest magnitude at frame from + j over all channels that reach it, once scaled by gain,
// for j < count. NaN samples are passed over.
void framePeaks(const ChannelBuffer& channels, float gain, size_t from, size_t count, float* out) {
    std::fill(out, out + count, 0.0f);
    for (const auto& channel : channels) {
        const size_t n = channel.size() > from ? std::min(count, channel.size() - from) : 0;
        const float* x = channel.data() + from;
        for (size_t j = 0; j < n; ++j) {
            const float magnitude = std::fabs(x[j] * gain);
            out[j] = magnitude > out[j] ? magnitude : out[j];
        }
    }
}

// Scaling by a positive gain keeps the order of magnitudes, so the largest scaled sample is the largest
// sample scaled. A stretch at a time, as most songs that reach the limiter reach it early: the answer
// then comes after a few milliseconds of the song instead of a read of all of it, and the limiter, with
// whatever follows it on the other core, starts that much sooner.
bool anySampleAbove(const ChannelBuffer& channels, float gain, size_t frames, float ceiling) {
    constexpr size_t stretch = 4096;
    for (size_t begin = 0; begin < frames; begin += stretch)
        for (const auto& channel : channels) {
            const size_t end = std::min({frames, channel.size(), begin + stretch});
            if (end > begin && maxMagnitude(channel.data() + begin, end - begin) * gain > ceiling)
                return true;
        }
    return false;
}

// out[c][i] = in[c][i] * gain * gains[i - begin] for the frames [begin, end) that channel c has.
void applyGains(const ChannelBuffer& in, float gain, const float* gains, size_t begin, size_t end,
                ChannelBuffer& out) {
    for (size_t c = 0; c < in.size(); ++c) {
        if (in[c].size() <= begin) continue;
        const size_t n = std::min(end, in[c].size()) - begin;
        const float* x = in[c].data() + begin;
        float* y = out[c].data() + begin;
        for (size_t j = 0; j < n; ++j) {
            const float scaled = x[j] * gain;
            y[j] = scaled * gains[j];
        }
    }
}

void announce(FollowedCount* written, size_t frames) {
    if (written) written->publish(frames);
}

} // namespace

bool limit(ChannelBuffer& channels, double sampleRate, float ceiling) {
    return limitScaled(channels, 1.0f, channels, sampleRate, ceiling, nullptr);
}

bool limitScaled(const ChannelBuffer& in, float gain, ChannelBuffer& out, double sampleRate, float ceiling,
                 FollowedCount* written) {
    const bool inPlace = &in == &out;
    if (!inPlace) {
        out.resize(in.size());
        for (size_t c = 0; c < in.size(); ++c) resizeForSong(out[c], in[c].size());
    }
    const size_t frames = in.empty() ? 0 : in[0].size();
    // Frames past the end of channel 0 (in a longer channel) are only scaled.
    if (!inPlace || gain != 1.0f)
        for (size_t c = 0; c < in.size(); ++c)
            if (in[c].size() > frames)
                scale(in[c].data() + frames, gain, out[c].data() + frames, in[c].size() - frames);
    if (frames == 0 || !anySampleAbove(in, gain, frames, ceiling)) {
        if (!inPlace || gain != 1.0f)
            for (size_t c = 0; c < in.size(); ++c)
                scale(in[c].data(), gain, out[c].data(), std::min(frames, in[c].size()));
        announce(written, frames);
        return false;
    }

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
    // chunk of peaks always lies ahead of every frame already written.
    constexpr size_t chunk = 1024;
    constexpr size_t chunksPerAnnouncement = 16;
    std::vector<float> peaks(chunk), gains(chunk);
    size_t peaksFrom = 0;
    framePeaks(in, gain, 0, std::min(chunk, frames), peaks.data());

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
                    framePeaks(in, gain, peaksFrom, std::min(chunk, frames - peaksFrom), peaks.data());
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
        applyGains(in, gain, gains.data(), begin, end, out);
        if (end == frames || (end / chunk) % chunksPerAnnouncement == 0) announce(written, end);
    }
    return limited;
}

} // namespace DSP
