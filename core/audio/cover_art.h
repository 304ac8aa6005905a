#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// One picture for every mark, song and export that shows it: read once, never changed, freed with the last
// of them, so copying them costs nothing however big the picture. Two are equal when their pictures are,
// wherever each is held.
class SharedCoverArt {
  public:
    SharedCoverArt() = default;
    explicit SharedCoverArt(std::optional<CoverArt> art)
        : art_(art ? std::make_shared<const CoverArt>(std::move(*art)) : nullptr) {}

    explicit operator bool() const { return art_ != nullptr; }
    const CoverArt& operator*() const { return *art_; }
    const CoverArt* operator->() const { return art_.get(); }

    bool operator==(const SharedCoverArt& other) const {
        return art_ == other.art_ || (art_ && other.art_ && *art_ == *other.art_);
    }

  private:
    std::shared_ptr<const CoverArt> art_;
};
