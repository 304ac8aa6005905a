/*
 * Finds the songs of a take from one reading of its block peaks. The pauses give the first
 * segments, title changes cut these further, and last each segment is matched with a mark. The
 * later steps need only the peaks, not the take again.
 */
#include "session/take_analysis.h"

#include "audio/audio_io.h"
#include "dsp/analysis_parameters.h"
#include "dsp/master_passes.h"
#include "dsp/split.h"
#include "nowplaying/titles.h"

#include <algorithm>

std::optional<TakeSongs> findSongs(const std::filesystem::path& take, const std::vector<TitleMark>& marks) {
    namespace P = DSP::AnalysisParameters;
    AudioIO::BlockPeaks peaks;
    try {
        peaks = AudioIO::blockPeaks(take, P::blockFrames);
    } catch (const std::exception&) {
        // Differs from a result without segments, which is a take that was read but holds no song.
        return std::nullopt;
    }
    TakeSongs found;
    found.frames = peaks.frames;
    found.sampleRate = peaks.sampleRate;
    // Loud as the splitting counts it (a NaN peak is silent there too).
    const float threshold = DSP::linear(P::thresholdDB);
    found.heldSound = std::any_of(peaks.peaks.begin(), peaks.peaks.end(),
                                  [threshold](float peak) { return peak >= threshold; });
    found.segments = DSP::split(peaks.peaks, P::blockFrames, peaks.sampleRate, peaks.frames, P::thresholdDB,
                                P::minGap, P::minSong);
    // A single mark has no change of title to cut at.
    if (marks.size() > 1)
        found.segments = Titles::splitByTitles(found.segments, marks, peaks.peaks, P::blockFrames,
                                               peaks.sampleRate, P::minSong);
    for (const auto& segment : found.segments) {
        const TitleMark* mark = Titles::namingMark(segment, marks, peaks.frames);
        // Unnamed segments get an entry too, so names[i] belongs to segments[i].
        found.names.push_back(mark ? std::optional(*mark) : std::nullopt);
    }
    return found;
}
