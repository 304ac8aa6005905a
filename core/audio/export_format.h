#pragma once

#include "audio/export_writers.h"
#include "audio/ffmpeg_encoding.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The file type of exported songs.
enum class ExportFormat { wav, m4a, flac, opus, mp3 };

class CheckedFileStream;
struct SongTags;

// Everything the program knows of one file type: the settings, the chips of the window, the command line,
// the size check, the writing and the tagging all read it from here, so that a file type is one row.
struct ExportFormatRow {
    ExportFormat format;
    std::string_view raw;       // the stored setting and the value of --format
    std::string_view label;     // the title of its chip, the same in every language
    std::string_view extension; // of its files, without the dot
    // The most audio a second of a song takes: a share of its 24-bit samples for a lossless type, a bit
    // rate for a lossy one (above the coder's average, which dense passages overshoot).
    double pcmShare;
    uint64_t boundBitRate;
    // Writes a whole song; a type that can also be written while the song is rendered has a sink.
    AudioIO::SongWriter write;
    AudioIO::SinkOpener openSink;
    // Writes SongTags into a complete file of the type (song_tags.cpp); false when it is not one of it.
    bool (*tag)(CheckedFileStream& file, const SongTags& tags);
    bool tagsLoudness; // the tags carry a gain for players, from SongTags::loudness
};

bool tagWav(CheckedFileStream& file, const SongTags& tags);
bool tagM4a(CheckedFileStream& file, const SongTags& tags);
bool tagFlac(CheckedFileStream& file, const SongTags& tags);
bool tagOpus(CheckedFileStream& file, const SongTags& tags);
bool tagMp3(CheckedFileStream& file, const SongTags& tags);

inline constexpr std::array exportFormats{
    ExportFormatRow{ExportFormat::wav, "wav", "WAV", "wav", 1.0, 0, AudioIO::writeWav, AudioIO::openWavSink,
                    tagWav, false},
    // The AAC encoder keeps close to its bit rate over a song but spends more on dense passages; a quarter
    // more covers them.
    ExportFormatRow{ExportFormat::m4a, "m4a", "M4A", "m4a", 0.0, m4aBitRate * 5 / 4, AudioIO::writeM4a,
                    nullptr, tagM4a, false},
    // FLAC falls back to verbatim samples where it cannot compress, plus a header per frame of a few
    // thousand samples: never more than 1/256 above the samples themselves.
    ExportFormatRow{ExportFormat::flac, "flac", "FLAC", "flac", 257.0 / 256, 0, AudioIO::writeFlac,
                    AudioIO::openFlacSink, tagFlac, false},
    // Opus VBR spends up to about twice its target on a dense passage; MP3 never goes above 320 kbit/s.
    ExportFormatRow{ExportFormat::opus, "opus", "Opus", "opus", 0.0, 320000, AudioIO::writeOpus, nullptr,
                    tagOpus, true},
    ExportFormatRow{ExportFormat::mp3, "mp3", "MP3", "mp3", 0.0, 320000, AudioIO::writeMp3, nullptr, tagMp3,
                    false},
};

// A row with a name or a size bound missing, or out of the enum's order, fails to build; so does a value
// without a row. (Whether a function's address is null is no constant for every compiler setting: a row
// without its writer or tagger fails the format table's test instead.)
inline constexpr bool everyRowComplete() {
    for (size_t i = 0; i < exportFormats.size(); ++i) {
        const ExportFormatRow& row = exportFormats[i];
        if (static_cast<size_t>(row.format) != i || row.raw.empty() || row.label.empty() ||
            row.extension.empty() || (row.pcmShare > 0) == (row.boundBitRate > 0))
            return false;
    }
    return true;
}
static_assert(everyRowComplete());
static_assert(static_cast<size_t>(ExportFormat::mp3) + 1 == exportFormats.size());

inline constexpr auto allExportFormats = [] {
    std::array<ExportFormat, exportFormats.size()> all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = exportFormats[i].format;
    return all;
}();

inline constexpr const ExportFormatRow& exportFormatRow(ExportFormat format) {
    return exportFormats[static_cast<size_t>(format)];
}

inline constexpr std::string_view valueName(ExportFormat format) {
    return exportFormatRow(format).raw;
}

inline std::optional<ExportFormat> exportFormatFrom(std::string_view raw) {
    for (const ExportFormatRow& row : exportFormats)
        if (row.raw == raw) return row.format;
    return std::nullopt;
}

// One column of every row as a list: ("wav, m4a or flac") with ", " before each but the last, `last`
// before that.
using ExportFormatColumn = std::string_view ExportFormatRow::*;
inline std::string exportFormatList(ExportFormatColumn column, std::string_view separator,
                                    std::string_view last) {
    std::string list;
    for (size_t i = 0; i < exportFormats.size(); ++i) {
        if (i > 0) list += i + 1 == exportFormats.size() ? last : separator;
        list += exportFormats[i].*column;
    }
    return list;
}
