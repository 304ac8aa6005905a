#pragma once

#include "audio/cover_art.h"
#include "audio/export_format.h"

#include <filesystem>
#include <optional>
#include <string>

// What an exported song says about itself, as music players and taggers read it.
struct SongTags {
    std::string title;    // never empty
    std::string artist{}; // empty: none
    std::string album{};  // empty: none
    int track = 0;        // from 1
    int trackCount = 0;   // the songs of the export
    std::string date{};   // the day of the recording, YYYY-MM-DD
    std::optional<CoverArt> cover{};
    // The file's loudness in LUFS, measured when it is written, for the types that carry a gain.
    std::optional<double> loudness{};
};

// The software that wrote the file, as every exported song names it: "Tidemark 0.1".
std::string softwareTag();

// Writes `tags` into a complete file of `format`, replacing the fields it sets and any picture: in a WAV
// both a RIFF INFO list and an ID3v2 chunk, in an M4A the iTunes atoms, in a FLAC Vorbis comments (all of
// them) and a picture block, in an Opus Vorbis comments (all of them, R128_TRACK_GAIN among them) and a
// METADATA_BLOCK_PICTURE, in an MP3 an ID3v2.4 tag (and no other).
// Throws CaptureError::file with the errno of a read or write that failed (-ENOSPC: the disk is full),
// -EIO when TagLib cannot read the file or save it; either may leave the file damaged: tag a file only
// before it stands under its final name.
void writeTags(const std::filesystem::path& file, ExportFormat format, const SongTags& tags);

// The room, in bytes, that writeTags() needs at the front of a FLAC for `tags`, with a little to spare.
// A FLAC whose metadata has that much room (AudioIO::FlacWriter reserves it) is tagged in place; a FLAC
// without it has all of its audio moved back, which costs more than the tagging itself.
size_t flacTagRoom(const SongTags& tags);
