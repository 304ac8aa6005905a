#pragma once

#include "support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

// A file system of its own, `size` bytes small (a tmpfs mounted on a fresh folder), so that a test fills a
// real disk. Mounting needs the right to mount (root, as in CI); without it, `skipReason` says why.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& size) {
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) !=
            0)
            skipReason_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
    }
    ~SmallDisk() {
        if (skipReason_.empty()) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is there.
    const std::string& skipReason() const { return skipReason_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  private:
    TempDir dir_;
    std::string skipReason_;
};
