#pragma once

#include "dsp/channel_buffer.h"
#include "dsp/master.h"

#include <functional>

// The rules of the mastering chain, apart from how its passes are run: what a pass of the limiter is
// given, what its measured result decides next, and the final trim. master.cpp runs the passes.
namespace DSP {

// Toned loudness at or below this is left alone, LUFS.
inline constexpr double quietestMastered = -60;

// A level in dB as a linear factor.
float linear(double dB);

struct PassResult {
    bool limited;
    double peakDB;
    double lufs; // of the limited audio before any trim
};

// What follows a measured pass of the limiter.
enum class Next { lowerCeiling, raiseGain, stopCapped, stop };

// The state of the passes: the gain and the ceiling the next pass runs with, and how the result of a pass
// decides what follows it.
struct PassPlan {
    double target;
    double gain;
    double gainCap;
    double ceiling;
    int passes = 0;

    Next next(const PassResult& result) const;
    // Whether the pass's output is the song as mastered: no pass follows it and no trim changes it.
    bool isFinal(const PassResult& result) const;
};

// The chain from the toned loudness on: passes of the limiter, each run and measured by `pass` into
// `out`, until the true peak and the loudness are in order, then the final trim of `out`. A pass runs with
// the plan's gain and ceiling, and the plan tells it how to know, from its own result, that its output is
// final.
using Pass = std::function<PassResult(const PassPlan& plan)>;
MasterStats limitToTarget(double inLUFS, double tonedLUFS, const MasterSettings& settings, const Pass& pass,
                          ChannelBuffer& out);

} // namespace DSP
