#pragma once

#include "dsp/biquad.h"
#include "dsp/channel_buffer.h"
#include "dsp/followed_count.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The mastering chain: tone filters, one gain, a look-ahead peak limiter whose ceiling comes down until
// the true peak is in order, a gain that rises when the limiter ate into the loudness, and a final trim
// under -1 dBTP. All functions are reentrant and keep no state; they throw only when memory runs out, or
// what a caller's reload or sink throws.
namespace DSP {

enum class Tone { natural, warm, bright };

inline constexpr std::array<Tone, 3> allTones = {Tone::natural, Tone::warm, Tone::bright};

// "natural", "warm", "bright"; any other text is no tone.
std::string_view valueName(Tone tone);
std::optional<Tone> toneFromValueName(std::string_view text);

// The user's mastering options. `enabled` is read by the callers of master(), not by master() itself.
struct MasterSettings {
    bool enabled = true;
    Tone tone = Tone::natural;
    bool loud = false; // target -10 LUFS instead of -14
    bool operator==(const MasterSettings&) const = default;
};

struct MasterStats {
    double inLUFS;    // the input as passed in, before the tone filters; -200 when nothing to measure
    double outLUFS;   // the output
    double outPeakDB; // true peak of the output, dBTP
    double gainDB;    // gain after the tone filters, final trim included
    bool limited;     // the limiter reduced at least one sample in the last pass
    bool capped;      // the gain reached its cap while the limiter still held the loudness below target
};

struct Mastered {
    ChannelBuffer audio;
    MasterStats stats;
};

// Masters one song. The input is not changed; the result has its shape. A song whose loudness after the
// tone filters is -60 LUFS or lower comes back as it was, with a gain of 0 dB.
Mastered master(const ChannelBuffer& channels, double sampleRate, const MasterSettings& settings);

// Takes a song as masterInPlace() masters it, a stretch at a time, in order; one call at a time, though not
// always from the same thread.
class MasteredSink {
  public:
    virtual ~MasteredSink() = default;
    // Frames [begin, end) of every channel of `song`, continuing where the call before ended.
    virtual void add(const ChannelBuffer& song, size_t begin, size_t end) = 0;
    // Forgets what was added: the song is added again from its first frame.
    virtual void restart() = 0;
};

// master() for a song that need not survive it: the result takes the input's place in `song`, so a song's
// storage is all the memory it uses. `songLUFS` is loudness() of `song` as passed in, which a caller can
// measure while the song arrives. A pass after the first needs the input again, and `reload` must put the
// same samples back into `song` (in its own storage); what reload throws comes through. The samples and
// the stats are master()'s. A `sink` is handed the mastered song while the last pass is still measured,
// so that writing it out costs little time of its own: when the call returns, what it was added since its
// last restart is the song. What the sink throws comes through.
MasterStats masterInPlace(ChannelBuffer& song, double sampleRate, const MasterSettings& settings,
                          const std::function<void(ChannelBuffer&)>& reload, double songLUFS,
                          MasteredSink* sink = nullptr);

// Look-ahead peak limiter: instant attack, 150 ms release, the gain ramping down over 5 ms (at least 8
// frames) before each peak. Returns whether any sample exceeded the ceiling (a linear sample value);
// only then is the buffer changed.
bool limit(ChannelBuffer& channels, double sampleRate, float ceiling);

// limit() of `in` times `gain` (positive), written to `out`, which takes `in`'s shape (or is `in`
// itself), in one pass instead of a scaled copy first. `written`, when given, is published as the frames
// of channel 0's length are finished, up to all of them before the call returns, so that another thread
// can follow behind.
bool limitScaled(const ChannelBuffer& in, float gain, ChannelBuffer& out, double sampleRate, float ceiling,
                 FollowedCount* written = nullptr);

// Linear fade-in over 5 ms and fade-out over 30 ms, each at most half the song; the frames between the
// ramps are not touched.
void fade(ChannelBuffer& channels, double sampleRate);

// fade() in two steps, for a song that arrives in order: fadeIn() once its first `in` frames are there,
// fadeOut() once the last `out` of its `frames` are. The ramps are those fade() gives a song that long.
struct FadeRamps {
    size_t in;
    size_t out;
};
FadeRamps fadeRamps(size_t frames, double sampleRate);
void fadeIn(ChannelBuffer& channels, size_t ramp);
void fadeOut(ChannelBuffer& channels, size_t frames, size_t ramp);

// The tone's filter sections, applied in list order; none for natural.
std::vector<Biquad> toneSections(Tone tone, double sampleRate);

// Shelving filters with shelf slope 1 (the Audio EQ Cookbook's).
Biquad lowShelf(double sampleRate, double f0, double gainDB);
Biquad highShelf(double sampleRate, double f0, double gainDB);

} // namespace DSP
