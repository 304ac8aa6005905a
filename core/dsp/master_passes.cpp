#include "dsp/master_passes.h"

#include "dsp/loudness.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>

namespace DSP {
namespace {

// Mastering constants. Levels in dB or LUFS unless named otherwise.
constexpr double standardTarget = -14;
constexpr double loudTarget = -10;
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

} // namespace

float linear(double dB) {
    return static_cast<float>(std::pow(10.0, dB / 20));
}

Next PassPlan::next(const PassResult& result) const {
    if (result.peakDB - peakTarget > peakTolerance && passes <= lastCeilingPass && ceiling > lowestCeiling)
        return Next::lowerCeiling;
    if (result.limited && target - result.lufs >= smallestShortfall && passes != lastPass)
        return gain >= gainCap - capTolerance ? Next::stopCapped : Next::raiseGain;
    return Next::stop;
}

bool PassPlan::isFinal(const PassResult& result) const {
    return next(result) >= Next::stopCapped && !(result.peakDB > peakTarget);
}

MasterStats limitToTarget(double inLUFS, double tonedLUFS, const MasterSettings& settings, const Pass& pass,
                          ChannelBuffer& out) {
    const double target = settings.loud ? loudTarget : standardTarget;
    const double firstGain =
        std::min(largestFirstGain, target - tonedLUFS); // negative turns a loud song down
    PassPlan plan{target, firstGain, firstGain + gainHeadroom, firstCeiling};
    bool limited = false, capped = false;
    double outLUFS = nothingToMeasure, peak = nothingToMeasure;
    for (bool passing = true; passing;) {
        const PassResult result = pass(plan);
        limited = result.limited;
        peak = result.peakDB;
        const Next next = plan.next(result);
        if (next != Next::lowerCeiling) outLUFS = result.lufs;
        switch (next) {
        case Next::lowerCeiling:
            plan.ceiling -= peak - peakTarget + extraCeilingStep;
            ++plan.passes;
            break;
        case Next::raiseGain:
            plan.gain = std::min(plan.gainCap, plan.gain + shortfallGain * (target - outLUFS));
            ++plan.passes;
            break;
        case Next::stopCapped:
            capped = true;
            passing = false;
            break;
        case Next::stop:
            passing = false;
            break;
        }
    }

    double gain = plan.gain;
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

} // namespace DSP
