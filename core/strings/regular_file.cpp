#include "strings/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

std::optional<RegularFile> RegularFile::open(const std::filesystem::path& path, std::string& why) {
    // Non-blocking only for the open: on a FIFO without a writer a plain open would wait forever.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    RegularFile file(descriptor);
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
        return std::nullopt;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

RegularFile::~RegularFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path, size_t limit) {
    std::string why;
    const auto file = RegularFile::open(path, why);
    if (!file) return std::nullopt;
    // Read to one byte past the limit rather than trusting the size the file system reports: a file in
    // /proc or one that grows while it is read says nothing true about its length.
    std::string text;
    char buffer[65536];
    while (text.size() <= limit) {
        const ssize_t n = ::read(file->descriptor(), buffer, sizeof buffer);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return std::nullopt;
}
