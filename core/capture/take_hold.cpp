#include "capture/take_hold.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A regular file at `path`, opened for reading without following a link or waiting for a FIFO's peer.
int openRegular(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Whether `path` still names the file open as `fd`: a lock taken on a file that was removed meanwhile
// holds nothing.
bool stillNamed(int fd, const std::filesystem::path& path) {
    struct stat open = {};
    struct stat named = {};
    if (::fstat(fd, &open) != 0) return false;
    if (::lstat(path.c_str(), &named) != 0) return false;
    if (open.st_dev == named.st_dev && open.st_ino == named.st_ino) return true;
    errno = ENOENT;
    return false;
}

} // namespace

bool holdOpenTake(int fd, const std::filesystem::path& path) {
    // Shared: the writer and the session hold a take at the same time. Only a look at whether a take is
    // held, or its removal, locks it alone, and only for a moment; a lock held alone for longer (an older
    // version of the program records into it) makes the hold fail rather than wait.
    constexpr int tries = 200;
    constexpr useconds_t pause = 10000;
    for (int attempt = 1;; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return stillNamed(fd, path);
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || attempt == tries) return false;
        ::usleep(pause);
    }
}

TakeHold::TakeHold(const std::filesystem::path& take) : file_(take), fd_(openRegular(take)) {
    if (fd_ >= 0 && holdOpenTake(fd_, take)) return;
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    throw std::system_error(error, std::generic_category(), take.string());
}

TakeHold::~TakeHold() {
    ::close(fd_);
}

bool takeHeld(const std::filesystem::path& path) {
    const int fd = openRegular(path);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool removeUnheldTake(const std::filesystem::path& path) {
    const int fd = openRegular(path);
    if (fd < 0) return false;
    const bool removed =
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path) && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}
