/*
 * Gives TagLib random access to one file through a descriptor that stays open for the object's
 * lifetime. Reads and writes name their own offset with pread and pwrite, so position_ is the only
 * cursor and the kernel's file offset plays no part. Edits that change the file's size go through
 * insert, which shifts the bytes behind the edit, writes the new ones and cuts off what is left
 * over. Failures are not thrown but kept in error_, which callers have to check once they are
 * done.
 */
#include "audio/checked_file_stream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What one step of moving the bytes behind a grown or shrunk tag holds in memory.
constexpr int64_t movePiece = 1 << 20;

} // namespace

CheckedFileStream::CheckedFileStream(const std::filesystem::path& file) : file_(file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) fail();
}

int CheckedFileStream::error() const {
    return error_;
}

CheckedFileStream::~CheckedFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

TagLib::FileName CheckedFileStream::name() const {
    return file_.c_str();
}

// A block that reaches past the end comes back shorter, and the cursor advances only by the bytes
// really read.
TagLib::ByteVector CheckedFileStream::readBlock(Size length) {
    TagLib::ByteVector bytes(static_cast<unsigned int>(length), '\0');
    const size_t got = readAt(position_, bytes.data(), bytes.size());
    bytes.resize(static_cast<unsigned int>(got));
    position_ += static_cast<int64_t>(got);
    return bytes;
}

void CheckedFileStream::writeBlock(const TagLib::ByteVector& data) {
    writeAt(position_, data.data(), data.size());
    position_ += data.size();
}

// With 1000 bytes in the file, replacing 100 at offset 0 by 150 moves the 900-byte tail from 100
// to 150; replacing them by 60 moves it to 60 and cuts the file to 960.
void CheckedFileStream::insert(const TagLib::ByteVector& data, Start start, Size replace) {
    const auto at = static_cast<int64_t>(start);
    const auto replaced = static_cast<int64_t>(replace);
    const auto grows = static_cast<int64_t>(data.size()) - replaced;
    const int64_t tail = std::max<int64_t>(0, length() - at - replaced);
    // The tail moves first, since longer data would overwrite its beginning.
    move(at + replaced, at + replaced + grows, tail);
    writeAt(at, data.data(), data.size());
    if (grows < 0) truncate(at + static_cast<int64_t>(data.size()) + tail);
    position_ = at + static_cast<int64_t>(data.size());
}

void CheckedFileStream::removeBlock(Start start, Size length) {
    insert(TagLib::ByteVector(), start, length);
}

bool CheckedFileStream::readOnly() const {
    return false;
}

bool CheckedFileStream::isOpen() const {
    return fd_ >= 0;
}

// Clamped at the start only: a position past the end is kept.
void CheckedFileStream::seek(Offset offset, Position p) {
    const int64_t base = p == Beginning ? 0 : p == Current ? position_ : length();
    position_ = std::max<int64_t>(0, base + offset);
}

CheckedFileStream::Offset CheckedFileStream::tell() const {
    return static_cast<Offset>(position_);
}

CheckedFileStream::Offset CheckedFileStream::length() {
    struct stat info = {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        fail();
        return 0;
    }
    return static_cast<Offset>(info.st_size);
}

void CheckedFileStream::truncate(Offset length) {
    if (error_ == 0 && ::ftruncate(fd_, length) != 0) fail();
}

void CheckedFileStream::fail() {
    // Takes errno as the failed call left it, so no other call may come between the two.
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void CheckedFileStream::move(int64_t from, int64_t to, int64_t count) {
    if (from == to || count <= 0) return;
    std::vector<char> piece(static_cast<size_t>(std::min(count, movePiece)));
    // Moving towards the end starts with the last piece, moving towards the start with the first.
    const bool backwards = to > from;
    for (int64_t done = 0; done < count && error_ == 0;) {
        const int64_t size = std::min(count - done, movePiece);
        // For 2.5 MiB moved towards the end, the pieces start at 1.5, 0.5 and 0 MiB, the last one
        // half size.
        const int64_t offset = backwards ? count - done - size : done;
        if (readAt(from + offset, piece.data(), static_cast<size_t>(size)) != static_cast<size_t>(size)) {
            if (error_ == 0) error_ = EIO; // the file ended early: someone else changed it
            return;
        }
        writeAt(to + offset, piece.data(), static_cast<size_t>(size));
        done += size;
    }
}

// Returns fewer bytes than asked at the end of the file or on failure; only a failure sets error_.
size_t CheckedFileStream::readAt(int64_t offset, char* into, size_t count) {
    size_t got = 0;
    while (got < count && fd_ >= 0) {
        const ssize_t n = ::pread(fd_, into + got, count - got, offset + static_cast<int64_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail();
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void CheckedFileStream::writeAt(int64_t offset, const char* bytes, size_t count) {
    for (size_t put = 0; put < count && error_ == 0;) {
        const ssize_t n = ::pwrite(fd_, bytes + put, count - put, offset + static_cast<int64_t>(put));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail();
        if (n <= 0) {
            if (error_ == 0) error_ = ENOSPC; // no byte written and no error: nothing more fits
            return;
        }
        put += static_cast<size_t>(n);
    }
}
