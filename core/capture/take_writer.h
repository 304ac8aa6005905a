#pragma once

#include "capture/dropout.h"
#include "capture/stereo_frame_ring.h"
#include "capture/take_file.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

// Writes a take: CAF, 32-bit float, stereo interleaved, little-endian. The real-time callback pushes
// frames into a lock-free ring; a thread of its own drains the ring into the file and rewrites the header
// every 750 ms, so that a take whose process is killed opens with all but its last second. Frames the
// capture lost are announced as gaps in the same order as the frames, and the writer puts silence of their
// length between the frames around them.
class TakeWriter {
  public:
    // About 11 s of audio at 48 kHz: room for the disk to stall without losing a frame.
    static constexpr int64_t defaultRingFrames = 1 << 19;
    // Gaps that may wait for the writer: far more than a take that stalls every cycle produces in 750 ms.
    static constexpr size_t gapSlots = 1024;

    // Creates the file (see createTakeFile) and starts the writer thread. Throws CaptureError::file with a
    // negative errno value.
    TakeWriter(const std::filesystem::path& path, double sampleRate, int64_t ringFrames = defaultRingFrames);
    ~TakeWriter();
    TakeWriter(const TakeWriter&) = delete;
    TakeWriter& operator=(const TakeWriter&) = delete;

    // Real-time. 0 when the frames are on their way to the file; -ENOBUFS when the ring is full (the
    // frames are lost); once a file write has failed, that write's status, and the frames are refused.
    int write(const float* interleaved, int64_t frames) noexcept;
    // Real-time. `frames` frames were lost after those written so far: they become silence in the file and
    // a dropout mark. 0 when the gap is on its way; -ENOBUFS when too many gaps wait; once a file write
    // has failed, that write's status.
    int skip(int64_t frames) noexcept;

    // The status of the file write that failed, 0 while none did. Any thread.
    int32_t fileError() const noexcept { return fileError_.load(std::memory_order_acquire); }
    // Frames the file holds. Any thread; final once fileError() is not 0, since nothing is written after.
    int64_t framesInFile() const noexcept { return framesInFile_.load(std::memory_order_relaxed); }

    // Writes what is still in the ring, completes the header and closes the file. Once it returns the
    // file is complete; later calls do nothing.
    void finish();
    // The dropouts written, in take order. Only after finish().
    const std::vector<Dropout>& dropouts() const { return dropouts_; }

  private:
    // A gap lies before the ring frame with this number (counted over the whole take).
    struct Gap {
        uint64_t beforeRingFrame = 0;
        int64_t frames = 0;
    };

    void drainLoop();
    void drain();
    // Writes frames from the ring up to `end` (a ring frame number); false when the file failed.
    void drainRingUpTo(uint64_t end);
    void writeSilence(int64_t frames);
    bool writeFrames(const float* interleaved, int64_t frames);

    SoundFileHandle file_;
    StereoFrameRing ring_;
    std::array<Gap, gapSlots> gaps_{};
    std::atomic<uint64_t> gapsPushed_{0};  // real-time side
    std::atomic<uint64_t> gapsWritten_{0}; // writer side
    std::vector<Dropout> dropouts_;        // writer thread, then read after finish()
    std::atomic<int32_t> fileError_{0};
    std::atomic<int64_t> framesInFile_{0};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread thread_;
};
