#include "dsp/master.h"

#include "dsp/loudness.h"
#include "dsp/song_storage.h"
#include "dsp/two_section_filter.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <future>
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

// work = source * gain, reusing work's storage from the previous pass.
void scaleInto(const ChannelBuffer& source, double gainDB, ChannelBuffer& work) {
    const float gain = linear(gainDB);
    work.resize(source.size());
    for (size_t c = 0; c < source.size(); ++c) {
        resizeForSong(work[c], source[c].size());
        scale(source[c].data(), gain, work[c].data(), source[c].size());
    }
}

} // namespace

Mastered master(const ChannelBuffer& channels, double fs, const MasterSettings& settings) {
    const auto sections = toneSections(settings.tone, fs);
    // With tone filters the input's own loudness is only reported: it is measured on another core while
    // this one filters and measures the toned copy.
    std::future<double> inMeasured;
    if (!sections.empty())
        inMeasured = std::async(std::launch::async, [&channels, fs] { return loudness(channels, fs); });
    const ChannelBuffer tonedCopy = sections.empty() ? ChannelBuffer() : toneFiltered(channels, sections);
    const ChannelBuffer& toned = sections.empty() ? channels : tonedCopy;

    const double tonedLUFS = loudness(toned, fs);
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
        limited = limit(work, fs, linear(ceiling));
        peak = truePeakDB(work);
        if (peak - peakTarget > peakTolerance && pass <= lastCeilingPass && ceiling > lowestCeiling) {
            ceiling -= peak - peakTarget + extraCeilingStep;
            ++pass;
            continue;
        }
        outLUFS = loudness(work, fs);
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
