#include "nowplaying/titles.h"

#include "strings/decimal_text.h"
#include "strings/regular_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace Titles {
namespace {

bool isUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::vector<std::string_view> splitAt(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    while (true) {
        const size_t at = s.find(separator, from);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(from));
            return parts;
        }
        parts.push_back(s.substr(from, at - from));
        from = at + 1;
    }
}

// About 160 000 lines of a hundred bytes, a new title every half minute for eight weeks on end. Anything
// larger is no marks file, however it came to be given (a wrong path, /dev/zero), and is not read on.
constexpr size_t largestMarksFile = 16 << 20;

// A byte-order mark, as editors on other systems write it at the start of a UTF-8 file.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Seconds on the file's clock to a frame of the take: truncated toward zero, never below 0, and held
// inside the 64-bit range for times no real file holds.
int64_t frameAt(double seconds, double sampleRate) {
    const double frame = std::trunc(seconds * sampleRate);
    if (!(frame > 0)) return 0;
    if (frame >= 9.2e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(frame);
}

// The pictures a marks file names, each read once however many marks name it: an album's songs all point
// at one cover, and a missing or unusable file is looked at once.
class CoverFiles {
  public:
    explicit CoverFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A path relative to the marks file's folder, or an absolute one; either only names the file read.
    SharedCoverArt named(std::string_view field) {
        if (field.empty()) return {};
        const auto path = folder_ / std::filesystem::path(std::string(field));
        auto [entry, added] = read_.try_emplace(path);
        if (added) entry->second = SharedCoverArt(readCoverArt(path));
        return entry->second;
    }

  private:
    std::filesystem::path folder_;
    std::map<std::filesystem::path, SharedCoverArt> read_;
};

} // namespace

std::vector<TitleMark> load(const std::filesystem::path& file, double sampleRate, double origin) {
    const auto text = readSmallFile(file, largestMarksFile);
    if (!text || !isUtf8(*text)) return {};
    std::string_view content = *text;
    if (content.starts_with(byteOrderMark)) content.remove_prefix(byteOrderMark.size());

    CoverFiles covers(file.parent_path());
    std::vector<TitleMark> marks;
    for (std::string_view line : splitAt(content, '\n')) {
        // Files written on Windows end their lines in CR LF; the carriage return is no part of a title.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto fields = splitAt(line, '\t');
        if (fields.size() < 2 || fields[1].empty()) continue;
        const auto time = parseDecimal(fields[0]);
        if (!time) continue;
        if (!marks.empty() && marks.back().title == fields[1]) continue;
        TitleMark mark;
        mark.frame = frameAt(*time - origin, sampleRate);
        mark.title = fields[1];
        if (fields.size() > 2) mark.artist = fields[2];
        if (fields.size() > 3) mark.duration = parseDecimal(fields[3]).value_or(0.0);
        if (fields.size() > 4) mark.album = fields[4];
        if (fields.size() > 5) mark.cover = covers.named(fields[5]);
        marks.push_back(std::move(mark));
    }
    return marks;
}

std::vector<DSP::Segment> splitByTitles(const std::vector<DSP::Segment>& segments,
                                        const std::vector<TitleMark>& marks,
                                        const std::vector<float>& blockPeaks, int blockFrames,
                                        double sampleRate, double minSong) {
    if (marks.size() < 2 || blockFrames <= 0) return segments;
    const auto minFrames = static_cast<int64_t>(minSong * sampleRate);
    const auto before = static_cast<int64_t>(sampleRate + sampleRate);
    const auto after = static_cast<int64_t>(sampleRate);
    const auto back = static_cast<int64_t>(sampleRate * 0.5);
    const int64_t half = blockFrames / 2;
    const auto blockCount = static_cast<int64_t>(blockPeaks.size());

    std::vector<DSP::Segment> result;
    for (const auto& segment : segments) {
        int64_t cur = segment.start;
        const int64_t limit = segment.end - minFrames;
        for (size_t m = 1; m < marks.size(); ++m) {
            const int64_t f = marks[m].frame;
            if (!(cur + minFrames < f && f < limit)) continue;
            const int64_t lo = std::max(cur + minFrames, f - before);
            const int64_t hi = std::min(f + after, limit);
            if (lo >= hi) continue;
            int64_t cut = f - back;
            int64_t k = lo / blockFrames;
            if (k * blockFrames < hi && k >= 0 && k < blockCount) {
                float quietest = std::numeric_limits<float>::max();
                for (; k < blockCount; ++k) {
                    if (blockPeaks[static_cast<size_t>(k)] < quietest) {
                        quietest = blockPeaks[static_cast<size_t>(k)];
                        cut = k * blockFrames + half;
                    }
                    if ((k + 1) * blockFrames >= hi) break;
                }
            }
            result.push_back({cur, cut});
            cur = cut;
        }
        result.push_back({cur, segment.end});
    }
    return result;
}

const TitleMark* namingMark(const DSP::Segment& segment, const std::vector<TitleMark>& marks,
                            int64_t totalFrames) {
    constexpr int64_t shift = 48000; // one second at 48 kHz, whatever the take's rate
    int64_t best = 0;
    const TitleMark* winner = nullptr;
    for (size_t i = 0; i < marks.size(); ++i) {
        const int64_t from = i == 0 ? 0 : marks[i].frame - shift;
        const int64_t to = i + 1 < marks.size() ? marks[i + 1].frame - shift : totalFrames;
        const int64_t overlap = std::min(to, segment.end) - std::max(segment.start, from);
        if (overlap > best) {
            best = overlap;
            winner = &marks[i];
        }
    }
    return winner;
}

std::string title(const DSP::Segment& segment, const std::vector<TitleMark>& marks, int64_t totalFrames) {
    const TitleMark* mark = namingMark(segment, marks, totalFrames);
    return mark ? mark->title : std::string();
}

} // namespace Titles
