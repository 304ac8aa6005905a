#pragma once

#include "dsp/segment.h"
#include "nowplaying/title_mark.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Titles {

// Marks from a tab-separated title-marks file (time, title, then optional artist, duration, album and
// cover; an empty column means none). The cover is the path of a JPEG or PNG file, relative to the marks
// file's folder unless absolute, read as readCoverArt() reads artwork: a mark whose picture cannot be
// taken is kept without one. A file that cannot be read, is no regular file, is larger than any real
// marks file or is not UTF-8 gives no marks. Lines end in LF or CR LF; a UTF-8 byte-order mark is
// skipped; bad lines are skipped one by one.
std::vector<TitleMark> load(const std::filesystem::path& file, double sampleRate, double origin);

// Cuts the segments at title changes, at the quietest block near each change, never leaving a piece
// shorter than minSong seconds. Fewer than two marks leave the segments as they are.
std::vector<DSP::Segment> splitByTitles(const std::vector<DSP::Segment>& segments,
                                        const std::vector<TitleMark>& marks,
                                        const std::vector<float>& blockPeaks, int blockFrames,
                                        double sampleRate, double minSong);

// The mark whose title covers most of the segment; null when no mark overlaps it.
const TitleMark* namingMark(const DSP::Segment& segment, const std::vector<TitleMark>& marks,
                            int64_t totalFrames);

// The title of namingMark(); empty when no mark overlaps the segment.
std::string title(const DSP::Segment& segment, const std::vector<TitleMark>& marks, int64_t totalFrames);

} // namespace Titles
