#include "dsp/master.h"

#include "dsp/loudness.h"
#include "dsp/loudness_meter.h"
#include "dsp/master_passes.h"
#include "dsp/song_storage.h"
#include "dsp/true_peak_meter.h"
#include "dsp/two_section_filter.h"
#include "dsp/vector_ops.h"
#include "dsp/work_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

namespace DSP {
namespace {

bool equalLengths(const ChannelBuffer& channels) {
    return std::all_of(channels.begin(), channels.end(),
                       [&](const auto& channel) { return channel.size() == channels[0].size(); });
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

// The true peak and the loudness of the limiter's output, measured a stretch at a time right behind
// it, as it writes. False when the limiter failed on the way. Once the peak so far makes the plan lower
// the ceiling, which it does whatever the loudness, the loudness is no longer measured (and comes back
// as nothingToMeasure), so that the measuring keeps up with the limiter.
bool measureBehind(const ChannelBuffer& work, double sampleRate, const PassPlan& plan,
                   const FollowedCount& written, double& peakDB, double& lufs) {
    const size_t frames = work[0].size();
    LoudnessMeter loudness(work.size(), sampleRate);
    std::vector<TruePeakMeter> peaks(work.size());
    std::vector<const float*> starts(work.size());
    bool ceilingLowered = false;
    for (size_t seen = 0; seen < frames;) {
        const auto now = written.waitBeyond(seen);
        if (!now) return false;
        float peakSoFar = 0;
        for (size_t c = 0; c < work.size(); ++c) {
            starts[c] = work[c].data() + seen;
            peaks[c].add(starts[c], *now - seen);
            peakSoFar = std::max(peakSoFar, peaks[c].peakSoFar());
        }
        ceilingLowered = ceilingLowered ||
                         plan.next({true, DSP::peakDB(peakSoFar), nothingToMeasure}) == Next::lowerCeiling;
        if (!ceilingLowered) loudness.add(starts.data(), *now - seen);
        seen = *now;
    }
    float peak = 0;
    for (const auto& meter : peaks) peak = std::max(peak, meter.peak());
    peakDB = DSP::peakDB(peak);
    lufs = ceilingLowered ? nothingToMeasure : loudness.loudness();
    return true;
}

// Where a pass hands its output to a sink, and what the sink holds afterwards.
struct Handover {
    MasteredSink& sink;
    bool added = false;      // the sink holds frames of an earlier pass
    bool holdsFinal = false; // the sink holds the whole output of a pass that was final
};

// What the measuring of a pass says of its output, as soon as it can.
enum class Verdict { undecided, final, notFinal };

// Hands `work` to the sink a stretch at a time, until the measuring shows that it is not final. Returns
// whether all of it was handed over.
bool handOver(const ChannelBuffer& work, Handover& handover, const std::atomic<Verdict>& verdict) {
    if (handover.added) handover.sink.restart();
    handover.added = false;
    constexpr size_t stretch = 65536;
    const size_t frames = work[0].size();
    for (size_t begin = 0; begin < frames; begin += stretch) {
        if (verdict.load(std::memory_order_acquire) == Verdict::notFinal) return false;
        handover.added = true;
        handover.sink.add(work, begin, std::min(frames, begin + stretch));
    }
    return true;
}

// One pass of the chain: the toned audio times the gain through the limiter into work, then its true
// peak and loudness. The loudness is only needed when the peak is in order, but measured on the
// second core while the limiter runs it costs no time. With a handover, the limiter's thread hands the
// output over while the measuring still runs: the measuring decides whether the output is final, and
// handing over stops when it is not.
PassResult limitAndMeasure(const ChannelBuffer& toned, const PassPlan& plan, double sampleRate,
                           ChannelBuffer& work, Handover* handover = nullptr) {
    const float gain = linear(plan.gain), ceiling = linear(plan.ceiling);
    PassResult result{};
    if (toned.empty() || toned[0].empty() || !equalLengths(toned)) {
        result.limited = limitScaled(toned, gain, work, sampleRate, ceiling);
        result.peakDB = truePeakDB(work);
        result.lufs = loudness(work, sampleRate);
        if (handover) handover->holdsFinal = false;
        return result;
    }
    // Storage first, so that the limiter cannot fail after the measuring thread has started to follow it.
    work.resize(toned.size());
    for (size_t c = 0; c < toned.size(); ++c) resizeForSong(work[c], toned[c].size());
    // The frames the limiter has written, and then its one answer (whether it limited), which the measuring
    // thread reads once `decided` counts it. A limiter that throws fails both, so that the measuring
    // thread never waits for frames or an answer that will never come.
    FollowedCount written, decided;
    bool limited = false;
    std::atomic<Verdict> verdict{Verdict::undecided};
    bool handedOver = false;
    WorkPool::shared().inParallel(
        [&] {
            decided.produce([&] {
                written.produce(
                    [&] { limited = limitScaled(toned, gain, work, sampleRate, ceiling, &written); });
            });
            decided.publish(1);
            if (handover) handedOver = handOver(work, *handover, verdict);
        },
        [&] {
            double peakDB = nothingToMeasure, lufs = nothingToMeasure;
            if (!measureBehind(work, sampleRate, plan, written, peakDB, lufs) || !decided.waitBeyond(0))
                return;
            const PassResult measured{limited, peakDB, lufs};
            verdict.store(plan.isFinal(measured) ? Verdict::final : Verdict::notFinal,
                          std::memory_order_release);
            result.peakDB = peakDB;
            result.lufs = lufs;
        });
    result.limited = limited;
    if (handover) handover->holdsFinal = handedOver && plan.isFinal(result);
    return result;
}

// Tones `channels` into `toned`, which may be `channels` itself, and returns the loudness of the result.
// The filter runs ahead and announces each stretch it finished; the meter follows it on the second core,
// so the measuring costs no time of its own. `afterToning` runs on the filter's core once the filter is
// done, and `beforeMeasuring` on the second core before the meter starts, so that other work of the same
// step fills the time either core would wait.
double toneMeasured(
    const ChannelBuffer& channels, const std::vector<Biquad>& sections, ChannelBuffer& toned,
    double sampleRate, const std::function<void()>& afterToning = [] {},
    const std::function<void()>& beforeMeasuring = [] {}) {
    if (channels.empty() || channels[0].empty() || !equalLengths(channels) || sections.size() % 2 != 0) {
        double tonedLUFS = nothingToMeasure;
        WorkPool::shared().inParallel(
            [&] {
                toneFilter(channels, sections, toned);
                tonedLUFS = loudness(toned, sampleRate);
                afterToning();
            },
            beforeMeasuring);
        return tonedLUFS;
    }
    const size_t frames = channels[0].size();
    const size_t count = channels.size();
    constexpr size_t stretch = 65536;
    FollowedCount done;
    double tonedLUFS = nothingToMeasure;
    WorkPool::shared().inParallel(
        [&] {
            done.produce([&] {
                if (&toned != &channels) {
                    toned.resize(count);
                    for (size_t c = 0; c < count; ++c) resizeForSong(toned[c], frames);
                }
                std::vector<TwoSectionFilter> filters;
                for (size_t s = 0; s < sections.size(); s += 2)
                    filters.emplace_back(sections[s], sections[s + 1]);
                std::vector<std::vector<TwoSectionFilter::State>> states(
                    filters.size(), std::vector<TwoSectionFilter::State>(count));
                std::vector<const float*> from(count);
                std::vector<float*> to(count);
                for (size_t begin = 0; begin < frames; begin += stretch) {
                    const size_t end = std::min(frames, begin + stretch);
                    // The first pair of sections reads the input, every later pair what the one before wrote.
                    for (size_t f = 0; f < filters.size(); ++f) {
                        for (size_t c = 0; c < count; ++c) {
                            to[c] = toned[c].data() + begin;
                            from[c] = f == 0 ? channels[c].data() + begin : to[c];
                        }
                        for (size_t c = 0; c < count; c += 2) {
                            if (c + 1 < count)
                                filters[f].runPair(states[f][c], states[f][c + 1], from[c], from[c + 1],
                                                   to[c], to[c + 1], end - begin);
                            else
                                filters[f].run(states[f][c], from[c], to[c], end - begin);
                        }
                    }
                    done.publish(end);
                }
            });
            afterToning();
        },
        [&] {
            beforeMeasuring();
            LoudnessMeter meter(count, sampleRate);
            std::vector<const float*> starts(count);
            for (size_t seen = 0; seen < frames;) {
                const auto now = done.waitBeyond(seen);
                if (!now) return;
                for (size_t c = 0; c < count; ++c) starts[c] = toned[c].data() + seen;
                meter.add(starts.data(), *now - seen);
                seen = *now;
            }
            tonedLUFS = meter.loudness();
        });
    return tonedLUFS;
}

// The whole song to the sink, in place of anything it was given before.
void handAll(const ChannelBuffer& song, MasteredSink& sink, bool added) {
    if (added) sink.restart();
    sink.add(song, 0, song.empty() ? 0 : song[0].size());
}

} // namespace

Mastered master(const ChannelBuffer& channels, double sampleRate, const MasterSettings& settings) {
    const auto sections = toneSections(settings.tone, sampleRate);
    // With tone filters the input's own loudness is only reported: the second core measures it before it
    // follows the tone filters with the meter of the toned copy.
    double inLUFS = nothingToMeasure, tonedLUFS = nothingToMeasure;
    ChannelBuffer tonedCopy, work;
    // The output's storage is made ready meanwhile, by the core that would otherwise wait: touching that
    // much fresh memory costs about as much as a pass over it.
    auto prepareWork = [&] {
        work.resize(channels.size());
        for (size_t c = 0; c < channels.size(); ++c) resizeForSong(work[c], channels[c].size());
    };
    if (sections.empty()) {
        WorkPool::shared().inParallel([&] { inLUFS = tonedLUFS = loudness(channels, sampleRate); },
                                      prepareWork);
    } else {
        tonedLUFS = toneMeasured(channels, sections, tonedCopy, sampleRate, prepareWork,
                                 [&] { inLUFS = loudness(channels, sampleRate); });
    }
    const ChannelBuffer& toned = sections.empty() ? channels : tonedCopy;
    if (tonedLUFS <= quietestMastered)
        return {channels, {inLUFS, inLUFS, truePeakDB(channels), 0, false, false}};
    const MasterStats stats = limitToTarget(
        inLUFS, tonedLUFS, settings,
        [&](const PassPlan& plan) { return limitAndMeasure(toned, plan, sampleRate, work); }, work);
    return {std::move(work), stats};
}

MasterStats masterInPlace(ChannelBuffer& song, double sampleRate, const MasterSettings& settings,
                          const std::function<void(ChannelBuffer&)>& reload, double songLUFS,
                          MasteredSink* sink) {
    const auto sections = toneSections(settings.tone, sampleRate);
    const double inLUFS = songLUFS;
    const double tonedLUFS = sections.empty() ? songLUFS : toneMeasured(song, sections, song, sampleRate);
    if (tonedLUFS <= quietestMastered) {
        if (!sections.empty()) reload(song);
        if (sink) handAll(song, *sink, false);
        return {inLUFS, inLUFS, truePeakDB(song), 0, false, false};
    }
    bool overwritten = false;
    std::optional<Handover> handover;
    if (sink) handover.emplace(Handover{*sink});
    const MasterStats stats = limitToTarget(
        inLUFS, tonedLUFS, settings,
        [&](const PassPlan& plan) {
            // The pass before this one limited the song where it lay: it starts again from the input.
            if (overwritten) {
                reload(song);
                toneFilter(song, sections, song);
            }
            overwritten = true;
            return limitAndMeasure(song, plan, sampleRate, song, handover ? &*handover : nullptr);
        },
        song);
    if (handover && !handover->holdsFinal) handAll(song, *sink, handover->added);
    return stats;
}

} // namespace DSP
