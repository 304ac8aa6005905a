/*
 * Reads the block peaks of one audio file, splits them into songs at the silences, then passes
 * that split and the command line's title marks to a second step that gives the final songs. Both
 * steps work on the same peaks, so they have to be given the block size the peaks were made with.
 * A file that cannot be read ends the mode with status 2 before anything is split.
 */
#include "app/modes.h"
#include "app/title_marks_arguments.h"
#include "audio/audio_io.h"
#include "dsp/analysis_parameters.h"
#include "dsp/split.h"
#include "nowplaying/titles.h"

#include <cstdio>
#include <exception>

int runAnalyzeMode(const std::string& file) {
    namespace P = DSP::AnalysisParameters;
    AudioIO::BlockPeaks peaks;
    try {
        peaks = AudioIO::blockPeaks(file, P::blockFrames);
    } catch (const std::exception& error) {
        std::printf("ANALYZE failed: %s\n", error.what());
        return 2;
    }

    // Asked for only now, because the marks need the file's sample rate.
    const std::vector<TitleMark> marks = titleMarksFromArguments(peaks.sampleRate);

    const auto bySilence = DSP::split(peaks.peaks, P::blockFrames, peaks.sampleRate, peaks.frames,
                                      P::thresholdDB, P::minGap, P::minSong);
    const auto songs =
        Titles::splitByTitles(bySilence, marks, peaks.peaks, P::blockFrames, peaks.sampleRate, P::minSong);

    std::printf("ANALYZE songs=%zu bySilenceOnly=%zu marks=%zu\n", songs.size(), bySilence.size(),
                marks.size());
    for (size_t n = 0; n < songs.size(); ++n) {
        const auto& song = songs[n];
        std::string name = Titles::title(song, marks, peaks.frames);
        if (name.empty()) name = "(none)";
        const double sampleRate = peaks.sampleRate;
        // Song bounds are in frames, so dividing by the rate gives seconds: a start of 96000 at
        // 48000 Hz prints as 2.000.
        std::printf("SONG %zu start=%.3f end=%.3f len=%.3f name=%s\n", n + 1,
                    static_cast<double>(song.start) / sampleRate, static_cast<double>(song.end) / sampleRate,
                    static_cast<double>(song.end - song.start) / sampleRate, name.c_str());
    }
    return 0;
}
