#pragma once

#include <filesystem>
#include <string>

// The tags of an exported song as two readers that are not the program's own see them.
struct FileTags {
    std::string title{};
    std::string artist{};
    std::string album{};
    std::string track{}; // "2/5"
    std::string date{};
    std::string software{};
    std::string coverType{};  // "image/jpeg" or "image/png"; empty when the file has no picture
    std::string coverBytes{}; // TagLib only: the picture itself
    bool operator==(const FileTags&) const = default;
};

// TagLib, through each format's own tag: a WAV's ID3v2 chunk, an M4A's iTunes atoms, a FLAC's Vorbis
// comments and picture blocks, an Opus's Vorbis comments and METADATA_BLOCK_PICTURE, an MP3's ID3v2.4 tag.
FileTags tagLibTags(const std::filesystem::path& file);

// TagLib, a WAV's RIFF INFO list, which holds no picture.
FileTags riffInfoTags(const std::filesystem::path& wav);

// ffprobe: the container's tags under FFmpeg's names (an Ogg's are those of its stream), and the type of the
// picture FFmpeg shows as an attached picture stream. No picture bytes.
FileTags ffprobeTags(const std::filesystem::path& file);
