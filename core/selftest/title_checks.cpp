/*
 * Tests how song titles refine a split by silence. One playlist without real gaps is reduced to
 * block peaks and split by silence into a single song, and that result is then given to the title
 * splitter three times: with proper title changes, with none, and with a short flicker. The
 * playlist, its peaks and the silence split are shared by all the checks, so a failure in the
 * first one carries over to the rest.
 */
#include "dsp/analysis_parameters.h"
#include "dsp/split.h"
#include "nowplaying/titles.h"
#include "selftest/checks.h"
#include "selftest/self_test.h"
#include "selftest/signals.h"

#include <algorithm>
#include <cmath>

namespace SelfTest {

namespace P = DSP::AnalysisParameters;

void checkTitles() {
    constexpr double sampleRate = 48000;
    const ChannelBuffer list = gaplessPlaylist();
    const auto total = static_cast<int64_t>(list[0].size());
    // Rounded up so that a last, partly filled block has a slot; with blocks of 1000 frames, 2500
    // frames need 3. Rounding down would let the loop below write past the end.
    std::vector<float> peaks((list[0].size() + P::blockFrames - 1) / P::blockFrames);
    for (size_t i = 0; i < list[0].size(); ++i) {
        float& peak = peaks[i / P::blockFrames];
        peak = std::max({peak, std::abs(list[0][i]), std::abs(list[1][i])});
    }

    const auto bySilence =
        DSP::split(peaks, P::blockFrames, sampleRate, total, P::thresholdDB, P::minGap, P::minSong);
    check("gapless playlist: silence alone finds 1 song", bySilence.size() == 1,
          std::to_string(bySilence.size()));

    // The marks sit at 0.4, 20.9 and 45.7 s, while the joins are at 20 and 45 s. The titles come
    // late, so cutting at the marks themselves would miss by 0.9 and 0.7 s; the cuts have to be
    // found at the dips in the peaks.
    const std::vector<TitleMark> marks = {
        {19200, "First", "x", 20}, {1003199, "Second", "x", 25}, {2193600, "Third", "x", 15}};
    const auto songs = Titles::splitByTitles(bySilence, marks, peaks, P::blockFrames, sampleRate, P::minSong);
    check("gapless playlist: title changes cut it into 3", songs.size() == 3, std::to_string(songs.size()));

    // With a wrong count, -1 stands in for the missing ends, which keeps the indexing in bounds
    // and shows in the detail.
    const double firstEnd = songs.size() == 3 ? static_cast<double>(songs[0].end) / sampleRate : -1;
    const double secondEnd = songs.size() == 3 ? static_cast<double>(songs[1].end) / sampleRate : -1;
    check("cuts land on the joins (within 50 ms)",
          songs.size() == 3 && std::abs(firstEnd - 20) <= 0.05 && std::abs(secondEnd - 45) <= 0.05,
          formatted("%.3f %.3f", firstEnd, secondEnd));

    std::string titles;
    for (const DSP::Segment& song : songs) {
        if (!titles.empty()) titles += ',';
        titles += Titles::title(song, marks, total);
    }
    check("each song gets its own title", titles == "First,Second,Third", titles);

    // Without marks the silence split must come back equal, and a song's title must be empty.
    const auto untouched =
        Titles::splitByTitles(bySilence, {}, peaks, P::blockFrames, sampleRate, P::minSong);
    check("no titles: nothing changes",
          untouched == bySilence && !untouched.empty() && Titles::title(untouched[0], {}, total).empty());

    // "Ad" lasts from 3 to 5 s, between two marks of the same song. Only the lengths of the
    // resulting songs are judged; their number is printed as detail.
    const std::vector<TitleMark> flicker = {
        {19200, "First", "x", 20}, {144000, "Ad", "", 0}, {240000, "First", "x", 20}};
    const auto flickered =
        Titles::splitByTitles(bySilence, flicker, peaks, P::blockFrames, sampleRate, P::minSong);
    const bool noneShort = std::all_of(flickered.begin(), flickered.end(), [&](const DSP::Segment& s) {
        return static_cast<double>(s.end - s.start) / sampleRate >= P::minSong;
    });
    check("short title flicker does not make a tiny song", noneShort, std::to_string(flickered.size()));
}

} // namespace SelfTest
