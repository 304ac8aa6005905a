#pragma once

#include "dsp/biquad.h"
#include "dsp/channel_buffer.h"

#include <vector>

// Integrated loudness (ITU-R BS.1770: K-weighting, gated 400 ms blocks) and true peak (4-times
// polyphase oversampling) of audio in memory. Every function is pure: the input is never changed, no
// state is kept between calls, nothing throws, and any thread may call them at once.
namespace DSP {

// Returned wherever there is nothing to measure: no channels, no frames, silence, everything gated.
inline constexpr double nothingToMeasure = -200;

// Integrated loudness in LUFS. Buffers shorter than one 400 ms block are measured ungated. Frames of
// channel 0 count; a shorter channel contributes what it has. A rate below 10 Hz (or not a number)
// cannot hold a 100 ms sub-block and measures nothing.
double loudness(const ChannelBuffer& channels, double sampleRate);

// True peak of one channel as a linear magnitude, at least its sample peak; 0 for an empty channel.
float truePeak(const std::vector<float>& channel);

// The highest true peak of all channels in dBTP.
double truePeakDB(const ChannelBuffer& channels);

// A linear peak in dB; nothingToMeasure for 0.
double peakDB(float linearPeak);

// The K-weighting stages for a sample rate: the high shelf, then the high-pass.
Biquad kShelf(double sampleRate);
Biquad kHighpass(double sampleRate);

} // namespace DSP
