#pragma once

#include <filesystem>

// A take in use: a shared lock on a descriptor of the take kept open, from the recording through its
// analysis, review, preview and export, or while it is opened or offered. A program tidying the work
// folder, this one or another, neither offers nor removes a held take. The lock goes with the
// descriptor, so a program that ends in whatever way holds nothing any more.
class TakeHold {
  public:
    // Throws std::system_error when the take cannot be opened, is no regular file (a symbolic link is
    // never followed) or was removed before the hold was taken.
    explicit TakeHold(const std::filesystem::path& take);
    ~TakeHold();
    TakeHold(const TakeHold&) = delete;
    TakeHold& operator=(const TakeHold&) = delete;

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    int fd_ = -1;
};

// Takes the hold on `fd`, an open descriptor of the take at `path`, for as long as the descriptor is open.
// False, with errno set, when the take was removed from `path` before the hold was taken.
bool holdOpenTake(int fd, const std::filesystem::path& path);

// Whether anything, in this program or another, holds the take at `path`. False for a path that is no
// regular file.
bool takeHeld(const std::filesystem::path& path);

// Removes the take at `path` unless something holds it; nothing can take a hold while it is removed.
// False when it is held, is no regular file or is gone.
bool removeUnheldTake(const std::filesystem::path& path);
