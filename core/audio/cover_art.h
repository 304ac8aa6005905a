#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A picture to embed in exported songs, as the player left it on disk.
struct CoverArt {
    enum class Type { jpeg, png };
    Type type = Type::jpeg;
    std::string bytes; // the whole file
    bool operator==(const CoverArt&) const = default;
};

// The biggest artwork file taken: players write a few hundred kilobytes at most, and every exported song
// carries a copy.
inline constexpr size_t largestCoverArt = 4 << 20;

// The picture in `file` when it is a regular file of at most largestCoverArt bytes that begins as a JPEG
// or PNG file does, whatever its name says; nothing otherwise (missing, a folder, a device, too big,
// anything else).
std::optional<CoverArt> readCoverArt(const std::filesystem::path& file);
