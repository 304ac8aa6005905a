#pragma once

#include "capture/stereo_frame_ring.h"
#include "capture/take_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

// Writes a take: CAF, 32-bit float, stereo interleaved, little-endian. The real-time callback pushes
// frames into a lock-free ring; a thread of its own drains the ring into the file and rewrites the header
// every 750 ms, so that a take whose process is killed opens with all but its last second.
class TakeWriter {
  public:
    // About 11 s of audio at 48 kHz: room for the disk to stall without losing a frame.
    static constexpr int64_t defaultRingFrames = 1 << 19;

    // Creates the file (see createTakeFile) and starts the writer thread. Throws CaptureError::file with a
    // negative errno value.
    TakeWriter(const std::filesystem::path& path, double sampleRate, int64_t ringFrames = defaultRingFrames);
    ~TakeWriter();
    TakeWriter(const TakeWriter&) = delete;
    TakeWriter& operator=(const TakeWriter&) = delete;

    // Real-time. 0 when the frames are on their way to the file; -ENOBUFS when the ring is full (the
    // frames are lost); once a file write has failed, that write's status, and the frames are refused.
    int write(const float* interleaved, int64_t frames) noexcept;

    // The status of the file write that failed, 0 while none did. Any thread.
    int32_t fileError() const noexcept { return fileError_.load(std::memory_order_acquire); }
    // Frames the file holds. Any thread; final once fileError() is not 0, since nothing is written after.
    int64_t framesInFile() const noexcept { return framesInFile_.load(std::memory_order_relaxed); }

    // Writes what is still in the ring, completes the header and closes the file. Once it returns the
    // file is complete; later calls do nothing.
    void finish();

  private:
    void drainLoop();
    void drain();

    SoundFileHandle file_;
    StereoFrameRing ring_;
    std::atomic<int32_t> fileError_{0};
    std::atomic<int64_t> framesInFile_{0};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread thread_;
};
