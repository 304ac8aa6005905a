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

// Silence for the gaps, written a piece at a time.
constexpr int64_t silenceFrames = 4096;
const std::array<float, 2 * silenceFrames> silence{};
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

int TakeWriter::skip(int64_t frames) noexcept {
    if (const int32_t error = fileError(); error != 0) return error;
    const uint64_t pushed = gapsPushed_.load(std::memory_order_relaxed);
    if (pushed - gapsWritten_.load(std::memory_order_acquire) >= gapSlots) return -ENOBUFS;
    gaps_[pushed % gapSlots] = {ring_.pushed(), frames};
    gapsPushed_.store(pushed + 1, std::memory_order_release);
    return 0;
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
    // The frames first: a gap announced after the last of them is then seen too, since the callback
    // announces each gap before it pushes the frames that follow it.
    const uint64_t end = ring_.pushed();
    const uint64_t gaps = gapsPushed_.load(std::memory_order_acquire);
    for (uint64_t next = gapsWritten_.load(std::memory_order_relaxed); next < gaps; ++next) {
        const Gap gap = gaps_[next % gapSlots];
        drainRingUpTo(gap.beforeRingFrame);
        writeSilence(gap.frames);
        gapsWritten_.store(next + 1, std::memory_order_release);
    }
    drainRingUpTo(end);
}

void TakeWriter::drainRingUpTo(uint64_t end) {
    for (;;) {
        int64_t frames = 0;
        const float* first = ring_.peek(frames);
        const uint64_t released = ring_.released();
        frames = end > released ? std::min<int64_t>(frames, static_cast<int64_t>(end - released)) : 0;
        if (frames == 0) return;
        writeFrames(first, frames);
        ring_.release(frames);
    }
}

void TakeWriter::writeSilence(int64_t frames) {
    if (fileError() != 0) return;
    const int64_t at = framesInFile();
    for (int64_t left = frames; left > 0;) {
        const int64_t piece = std::min(left, silenceFrames);
        if (!writeFrames(silence.data(), piece)) break;
        left -= piece;
    }
    dropouts_.push_back({at, framesInFile() - at});
}

bool TakeWriter::writeFrames(const float* interleaved, int64_t frames) {
    // After a failed write the rest goes unwritten, so that the file's length stays what it holds.
    if (fileError() != 0) return false;
    errno = 0;
    const sf_count_t written = sf_writef_float(file_.get(), interleaved, frames);
    framesInFile_.fetch_add(std::max<sf_count_t>(written, 0), std::memory_order_relaxed);
    if (written == frames) return true;
    fileError_.store(errno > 0 ? -errno : -EIO, std::memory_order_release);
    return false;
}
