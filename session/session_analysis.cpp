// Analysis of a take into songs, on a background thread; the songs are applied on the main thread.

#include "audio/audio_io.h"
#include "dsp/analysis_parameters.h"
#include "dsp/split.h"
#include "nowplaying/titles.h"
#include "session/session.h"
#include "strings/l.h"

#include <optional>

namespace {

// What the worker hands back to the main thread as one value. titles[i] names segments[i], so both
// lists have the same length; an empty title means the song gets a numbered name.
struct TakeSongs {
    std::vector<DSP::Segment> segments;
    std::vector<std::string> titles;
    int64_t frames = 0;
    double fs = 0;
};

// Nothing when the take cannot be read.
std::optional<TakeSongs> findSongs(const std::filesystem::path& take, const std::vector<TitleMark>& marks) {
    namespace P = DSP::AnalysisParameters;
    AudioIO::BlockPeaks peaks;
    try {
        peaks = AudioIO::blockPeaks(take, P::blockFrames);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    TakeSongs found;
    found.frames = peaks.frames;
    found.fs = peaks.fs;
    found.segments = DSP::split(peaks.peaks, P::blockFrames, peaks.fs, peaks.frames, P::thresholdDB,
                                P::minGap, P::minSong);
    // A single mark has no change of title to cut at, so the split by level stands. Titles are
    // looked up only after this step, because it may replace the segments.
    if (marks.size() > 1)
        found.segments =
            Titles::splitByTitles(found.segments, marks, peaks.peaks, P::blockFrames, peaks.fs, P::minSong);
    for (const auto& segment : found.segments)
        found.titles.push_back(Titles::title(segment, marks, peaks.frames));
    return found;
}

} // namespace

void Session::analyze(const QString& file) {
    setPhaseValue(Phase::analyzing);
    const std::filesystem::path take = file.toStdString();
    // Kept for togglePreview and exportTo, which render from this file.
    takeURL_ = take;
    // The path and marks are captured by value, so the worker reads no session field that the main
    // thread may change meanwhile.
    runInBackground([this, take, marks = titleMarks_] {
        auto found = findSongs(take, marks);
        post([this, found = std::move(found)] {
            // An unreadable take and one without songs end alike: an empty list, the idle phase
            // and a hint that depends on the source.
            if (!found || found->segments.empty()) {
                setSongs({});
                setPhaseValue(Phase::idle);
                setMessage(QString::fromStdString(
                    L::s(source_ == CaptureSource::system ? K::nothingSystem : K::nothingBrowser)));
                return;
            }
            takeFrames_ = found->frames;
            // Set before the songs, since totalDuration divides their frame counts by it.
            setFs(found->fs);
            QList<Song> songs;
            for (size_t i = 0; i < found->segments.size(); ++i) {
                const auto& title = found->titles[i];
                // Numbers follow the position in the list: an untitled third song gets 3 even when
                // the first two have titles.
                const std::string name =
                    title.empty() ? L::format(L::s(K::itemName), static_cast<int64_t>(i + 1)) : title;
                songs.append(Song{.name = QString::fromStdString(name),
                                  .start = found->segments[i].start,
                                  .end = found->segments[i].end});
            }
            setSongs(std::move(songs));
            setPhaseValue(Phase::review);
        });
    });
}
