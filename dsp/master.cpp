#include "dsp/master.h"

#include "dsp/loudness.h"
#include "dsp/loudness_meter.h"
#include "dsp/song_storage.h"
#include "dsp/true_peak_meter.h"
#include "dsp/two_section_filter.h"
#include "dsp/vector_ops.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace DSP {
namespace {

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

float linear(double dB) {
    return static_cast<float>(std::pow(10.0, dB / 20));
}

// The sections run two at a time over two channels at a time, which is what keeps this pass short. The
// first pair of sections reads the input and writes the copy, so the input is read only once.
ChannelBuffer toneFiltered(const ChannelBuffer& channels, const std::vector<Biquad>& sections) {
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

struct PassResult {
    bool limited;
    double peakDB;
    double lufs; // of the limited audio before any trim
};

bool equalLengths(const ChannelBuffer& channels) {
    return std::all_of(channels.begin(), channels.end(),
                       [&](const auto& channel) { return channel.size() == channels[0].size(); });
}

// The true peak and the loudness of the limiter's output, measured a stretch at a time right behind
// it, as it writes.
void measureBehind(const ChannelBuffer& work, double fs, const std::atomic<size_t>& written, double& peakDB,
                   double& lufs) {
    const size_t frames = work[0].size();
    LoudnessMeter loudness(work.size(), fs);
    std::vector<TruePeakMeter> peaks(work.size());
    std::vector<const float*> starts(work.size());
    for (size_t seen = 0; seen < frames;) {
        written.wait(seen, std::memory_order_acquire);
        const size_t now = written.load(std::memory_order_acquire);
        for (size_t c = 0; c < work.size(); ++c) {
            starts[c] = work[c].data() + seen;
            peaks[c].add(starts[c], now - seen);
        }
        loudness.add(starts.data(), now - seen);
        seen = now;
    }
    float peak = 0;
    for (const auto& meter : peaks) peak = std::max(peak, meter.peak());
    peakDB = DSP::peakDB(peak);
    lufs = loudness.loudness();
}

// One pass of the chain: the toned audio times the gain through the limiter into work, then its true
// peak and loudness. The loudness is only needed when the peak is in order, but measured on the
// second core while the limiter runs it costs no time.
PassResult limitAndMeasure(const ChannelBuffer& toned, double gainDB, double ceilingDB, double fs,
                           ChannelBuffer& work) {
    PassResult result{};
    if (toned.empty() || toned[0].empty() || !equalLengths(toned)) {
        result.limited = limitScaled(toned, linear(gainDB), work, fs, linear(ceilingDB));
        result.peakDB = truePeakDB(work);
        result.lufs = loudness(work, fs);
        return result;
    }
    // Storage first, so that the limiter cannot fail after the measuring thread has started to follow it.
    work.resize(toned.size());
    for (size_t c = 0; c < toned.size(); ++c) resizeForSong(work[c], toned[c].size());
    std::atomic<size_t> written{0};
    WorkPool::shared().inParallel(
        [&] {
            try {
                result.limited = limitScaled(toned, linear(gainDB), work, fs, linear(ceilingDB), &written);
            } catch (...) {
                // The measuring thread must not wait for frames that will never come.
                written.store(toned[0].size(), std::memory_order_release);
                written.notify_all();
                throw;
            }
        },
        [&] { measureBehind(work, fs, written, result.peakDB, result.lufs); });
    return result;
}

} // namespace

Mastered master(const ChannelBuffer& channels, double fs, const MasterSettings& settings) {
    const auto sections = toneSections(settings.tone, fs);
    // With tone filters the input's own loudness is only reported: it is measured on another core while
    // this one filters and measures the toned copy.
    double inLUFS = nothingToMeasure, tonedLUFS = nothingToMeasure;
    ChannelBuffer tonedCopy, work;
    // The output's storage is made ready on the second core meanwhile: touching that much fresh memory
    // costs about as much as a pass over it.
    auto prepareWork = [&] {
        work.resize(channels.size());
        for (size_t c = 0; c < channels.size(); ++c) resizeForSong(work[c], channels[c].size());
    };
    if (sections.empty()) {
        WorkPool::shared().inParallel([&] { inLUFS = tonedLUFS = loudness(channels, fs); }, prepareWork);
    } else {
        WorkPool::shared().inParallel(
            [&] {
                tonedCopy = toneFiltered(channels, sections);
                tonedLUFS = loudness(tonedCopy, fs);
            },
            [&] {
                inLUFS = loudness(channels, fs);
                prepareWork();
            });
    }
    const ChannelBuffer& toned = sections.empty() ? channels : tonedCopy;
    if (tonedLUFS <= quietestMastered)
        return {channels, {inLUFS, inLUFS, truePeakDB(channels), 0, false, false}};

    const double target = settings.loud ? loudTarget : standardTarget;
    double gain = std::min(largestFirstGain, target - tonedLUFS); // negative turns a loud song down
    const double gainCap = gain + gainHeadroom;
    double ceiling = firstCeiling;
    bool limited = false, capped = false;
    double outLUFS = nothingToMeasure, peak = nothingToMeasure;
    for (int pass = 0;;) {
        const PassResult result = limitAndMeasure(toned, gain, ceiling, fs, work);
        limited = result.limited;
        peak = result.peakDB;
        if (peak - peakTarget > peakTolerance && pass <= lastCeilingPass && ceiling > lowestCeiling) {
            ceiling -= peak - peakTarget + extraCeilingStep;
            ++pass;
            continue;
        }
        outLUFS = result.lufs;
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

} // namespace DSP
