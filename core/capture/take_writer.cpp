#include "capture/take_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <sndfile.h>

namespace {
// The writer wakes this often, drains the ring and refreshes the header: a take cut short then opens with
// everything but its last 750 ms, while the ring holds many times what arrives in between.
constexpr auto drainInterval = std::chrono::milliseconds(750);
} // namespace

TakeWriter::TakeWriter(const std::filesystem::path& path, double sampleRate, int64_t ringFrames)
    : file_(createTakeFile(path, sampleRate)), ring_(ringFrames) {
    thread_ = std::thread([this] { drainLoop(); });
}

TakeWriter::~TakeWriter() {
    finish();
}

int TakeWriter::write(const float* interleaved, int64_t frames) noexcept {
    if (const int32_t error = fileError(); error != 0) return error;
    return ring_.push(interleaved, frames) ? 0 : -ENOBUFS;
}

void TakeWriter::finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_one();
    thread_.join();
    file_.reset(); // rewrites the header with the final length
}

void TakeWriter::drainLoop() {
    pthread_setname_np(pthread_self(), "take-writer");
    int64_t framesInHeader = 0;
    std::unique_lock lock(stopMutex_);
    while (!stopping_) {
        stopSignal_.wait_for(lock, drainInterval, [this] { return stopping_; });
        lock.unlock();
        drain();
        if (const int64_t frames = framesInFile(); frames != framesInHeader) {
            sf_command(file_.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
            framesInHeader = frames;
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
        // After a failed write the rest goes unwritten, so that the file's length stays what it holds.
        if (fileError() == 0) {
            errno = 0;
            const sf_count_t written = sf_writef_float(file_.get(), first, frames);
            framesInFile_.fetch_add(std::max<sf_count_t>(written, 0), std::memory_order_relaxed);
            if (written != frames) fileError_.store(errno > 0 ? -errno : -EIO, std::memory_order_release);
        }
        ring_.release(frames);
    }
}
