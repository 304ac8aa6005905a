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
// first pair of sections reads the input and writes `toned`, so the input is read only once; `toned` may
// be `channels` itself.
void toneFilter(const ChannelBuffer& channels, const std::vector<Biquad>& sections, ChannelBuffer& toned) {
    if (&toned != &channels) {
        toned.resize(channels.size());
        for (size_t c = 0; c < channels.size(); ++c) resizeForSong(toned[c], channels[c].size());
    }
    bool copied = &toned == &channels;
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

// Tones `song` in place and returns the loudness of the result. The filter runs ahead and announces each
// stretch it finished; the meter follows it on the second core, so the measuring costs no time of its own.
double toneInPlaceMeasured(ChannelBuffer& song, const std::vector<Biquad>& sections, double fs) {
    if (song.empty() || song[0].empty() || !equalLengths(song) || sections.size() % 2 != 0) {
        toneFilter(song, sections, song);
        return loudness(song, fs);
    }
    const size_t frames = song[0].size();
    const size_t channels = song.size();
    constexpr size_t stretch = 65536;
    std::atomic<size_t> toned{0};
    double tonedLUFS = nothingToMeasure;
    WorkPool::shared().inParallel(
        [&] {
            std::vector<TwoSectionFilter> filters;
            for (size_t s = 0; s < sections.size(); s += 2)
                filters.emplace_back(sections[s], sections[s + 1]);
            std::vector<std::vector<TwoSectionFilter::State>> states(
                filters.size(), std::vector<TwoSectionFilter::State>(channels));
            std::vector<float*> starts(channels);
            for (size_t begin = 0; begin < frames; begin += stretch) {
                const size_t end = std::min(frames, begin + stretch);
                for (size_t c = 0; c < channels; ++c) starts[c] = song[c].data() + begin;
                for (size_t f = 0; f < filters.size(); ++f)
                    for (size_t c = 0; c < channels; c += 2) {
                        if (c + 1 < channels)
                            filters[f].runPair(states[f][c], states[f][c + 1], starts[c], starts[c + 1],
                                               starts[c], starts[c + 1], end - begin);
                        else
                            filters[f].run(states[f][c], starts[c], starts[c], end - begin);
                    }
                toned.store(end, std::memory_order_release);
                toned.notify_all();
            }
        },
        [&] {
            LoudnessMeter meter(channels, fs);
            std::vector<const float*> starts(channels);
            for (size_t seen = 0; seen < frames;) {
                toned.wait(seen, std::memory_order_acquire);
                const size_t now = toned.load(std::memory_order_acquire);
                for (size_t c = 0; c < channels; ++c) starts[c] = song[c].data() + seen;
                meter.add(starts.data(), now - seen);
                seen = now;
            }
            tonedLUFS = meter.loudness();
        });
    return tonedLUFS;
}

// The chain from the toned loudness on: passes of the limiter, each run and measured by `pass` into
// `out`, until the true peak and the loudness are in order, then the final trim of `out`.
MasterStats limitToTarget(double inLUFS, double tonedLUFS, const MasterSettings& settings,
                          const std::function<PassResult(double gainDB, double ceilingDB)>& pass,
                          ChannelBuffer& out) {
    const double target = settings.loud ? loudTarget : standardTarget;
    double gain = std::min(largestFirstGain, target - tonedLUFS); // negative turns a loud song down
    const double gainCap = gain + gainHeadroom;
    double ceiling = firstCeiling;
    bool limited = false, capped = false;
    double outLUFS = nothingToMeasure, peak = nothingToMeasure;
    for (int passes = 0;;) {
        const PassResult result = pass(gain, ceiling);
        limited = result.limited;
        peak = result.peakDB;
        if (peak - peakTarget > peakTolerance && passes <= lastCeilingPass && ceiling > lowestCeiling) {
            ceiling -= peak - peakTarget + extraCeilingStep;
            ++passes;
            continue;
        }
        outLUFS = result.lufs;
        if (limited && target - outLUFS >= smallestShortfall && passes != lastPass) {
            if (gain >= gainCap - capTolerance) {
                capped = true;
                break;
            }
            gain = std::min(gainCap, gain + shortfallGain * (target - outLUFS));
            ++passes;
            continue;
        }
        break;
    }

    if (peak > peakTarget) {
        const double trim = peakTarget - peak - trimMargin;
        const float factor = linear(trim);
        for (auto& channel : out) scale(channel.data(), factor, channel.data(), channel.size());
        outLUFS += trim;
        peak += trim;
        gain += trim;
    }
    return {inLUFS, outLUFS, peak, gain, limited, capped};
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
                toneFilter(channels, sections, tonedCopy);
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
    const MasterStats stats = limitToTarget(
        inLUFS, tonedLUFS, settings,
        [&](double gainDB, double ceilingDB) { return limitAndMeasure(toned, gainDB, ceilingDB, fs, work); },
        work);
    return {std::move(work), stats};
}

MasterStats masterInPlace(ChannelBuffer& song, double fs, const MasterSettings& settings,
                          const std::function<void(ChannelBuffer&)>& reload, double songLUFS) {
    const auto sections = toneSections(settings.tone, fs);
    const double inLUFS = songLUFS;
    const double tonedLUFS = sections.empty() ? songLUFS : toneInPlaceMeasured(song, sections, fs);
    if (tonedLUFS <= quietestMastered) {
        if (!sections.empty()) reload(song);
        return {inLUFS, inLUFS, truePeakDB(song), 0, false, false};
    }
    bool overwritten = false;
    return limitToTarget(
        inLUFS, tonedLUFS, settings,
        [&](double gainDB, double ceilingDB) {
            // The pass before this one limited the song where it lay: it starts again from the input.
            if (overwritten) {
                reload(song);
                toneFilter(song, sections, song);
            }
            overwritten = true;
            return limitAndMeasure(song, gainDB, ceilingDB, fs, song);
        },
        song);
}

} // namespace DSP
