#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// A regular file opened for reading. Paths come from users and settings files, so the open itself never
// waits: a FIFO with no writer, a device or a socket is refused before a byte is read, and so is a folder.
class RegularFile {
  public:
    // Nothing when the path cannot be opened or is no regular file; `why` then says which, in the
    // system's words where it has them.
    static std::optional<RegularFile> open(const std::filesystem::path& path, std::string& why);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // A blocking descriptor, positioned at the start; it stays owned by this object.
    int descriptor() const { return descriptor_; }

  private:
    explicit RegularFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

// The whole content of a regular file of at most `limit` bytes; nothing when the file cannot be opened,
// is no regular file, fails to read, or holds more than `limit` bytes (however much it claims).
std::optional<std::string> readSmallFile(const std::filesystem::path& path, size_t limit);
