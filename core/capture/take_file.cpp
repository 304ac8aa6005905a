#include "capture/take_file.h"

#include "capture/capture_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Opens the path for writing without blocking: a FIFO would otherwise wait for a reader forever. Only a
// regular file is emptied; anything else is closed again untouched.
int openRegularForWriting(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    // A FIFO without a reader, a socket or a device without its driver.
    if (fd < 0) throw CaptureError::file(errno == ENXIO ? -EINVAL : -errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw CaptureError::file(-EINVAL);
    }
    // A second run of the program tidying the work folder leaves a take alone while it is recorded. The
    // lock goes with the descriptor, when the take is closed or the program ends in whatever way.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        throw CaptureError::file(-error);
    }
    return fd;
}
} // namespace

SoundFileHandle createTakeFile(const std::filesystem::path& path, double sampleRate) {
    const int fd = openRegularForWriting(path);
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate + 0.5);
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    // The file owns the descriptor from here on, and libsndfile closes it itself when it refuses it.
    SoundFileHandle file(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    if (!file) throw CaptureError::file(-EIO);
    return file;
}

bool takeFileInUse(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status {};
    const bool inUse = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return inUse;
}
