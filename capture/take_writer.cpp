#include "capture/take_writer.h"

#include "capture/capture_error.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace {
// The writer wakes this often: short enough to keep the ring nearly empty, long enough to cost nothing.
constexpr auto drainInterval = std::chrono::milliseconds(100);
// Frames reach the file within one drain and the header within this plus another drain, so a take cut
// short opens with everything but its last second.
constexpr auto headerInterval = std::chrono::milliseconds(750);

SNDFILE* createTakeFile(const std::filesystem::path& path, double sampleRate) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw CaptureError::file(-errno);
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate + 0.5);
    info.channels = 2;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        ::close(fd);
        throw CaptureError::file(-EIO);
    }
    return file;
}
} // namespace

TakeWriter::TakeWriter(const std::filesystem::path& path, double sampleRate, int64_t ringFrames)
    : file_(createTakeFile(path, sampleRate)), ring_(ringFrames) {
    thread_ = std::thread([this] { drainLoop(); });
}

TakeWriter::~TakeWriter() {
    finish();
}

int TakeWriter::write(const float* interleaved, int64_t frames) noexcept {
    if (!ring_.push(interleaved, frames)) return -ENOBUFS;
    return fileError_.load(std::memory_order_relaxed);
}

void TakeWriter::finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_one();
    thread_.join();
    sf_close(file_); // rewrites the header with the final length
    file_ = nullptr;
}

void TakeWriter::drainLoop() {
    auto lastHeader = std::chrono::steady_clock::now();
    std::unique_lock lock(stopMutex_);
    while (!stopping_) {
        stopSignal_.wait_for(lock, drainInterval, [this] { return stopping_; });
        lock.unlock();
        drain();
        if (const auto now = std::chrono::steady_clock::now(); now - lastHeader >= headerInterval) {
            sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
            lastHeader = now;
        }
        lock.lock();
    }
    lock.unlock();
    drain();
}

void TakeWriter::drain() {
    for (;;) {
        int64_t frames = 0;
        const float* first = ring_.peek(frames);
        if (frames == 0) return;
        errno = 0;
        if (sf_writef_float(file_, first, frames) != frames)
            fileError_.store(errno > 0 ? -errno : -EIO, std::memory_order_relaxed);
        ring_.release(frames);
    }
}
