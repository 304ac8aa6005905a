#include "capture/take_file.h"

#include "capture/capture_error.h"
#include "capture/take_hold.h"

#include <cerrno>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace {
// Only a new file: whatever is at the path already (an earlier take, a second writer's take, a link, a
// FIFO) stays as it is.
int createNew(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw CaptureError::file(-errno);
    // Held from its first byte on, so that a program tidying the work folder leaves it alone.
    if (!holdOpenTake(fd, path)) {
        const int error = errno;
        ::close(fd);
        throw CaptureError::file(-error);
    }
    return fd;
}
} // namespace

SoundFileHandle createTakeFile(const std::filesystem::path& path, double sampleRate) {
    const int fd = createNew(path);
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate + 0.5);
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    // The file owns the descriptor from here on, and libsndfile closes it itself when it refuses it.
    SoundFileHandle file(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    if (!file) throw CaptureError::file(-EIO);
    return file;
}
