#pragma once

#include "capture/stereo_frame_ring.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

typedef struct sf_private_tag SNDFILE;

// Writes a take: CAF, 32-bit float, stereo interleaved, little-endian. The real-time callback pushes
// frames into a lock-free ring; a thread of its own drains the ring into the file and rewrites the header
// about once a second, so that a take whose process is killed opens with all but its last second.
class TakeWriter {
  public:
    // About 11 s of audio at 48 kHz: room for the disk to stall without losing a frame.
    static constexpr int64_t defaultRingFrames = 1 << 19;

    // Creates the file, replacing one that is there but never following a symbolic link, and starts the
    // writer thread. Throws CaptureError::file with a negative errno value.
    TakeWriter(const std::filesystem::path& path, double sampleRate, int64_t ringFrames = defaultRingFrames);
    ~TakeWriter();
    TakeWriter(const TakeWriter&) = delete;
    TakeWriter& operator=(const TakeWriter&) = delete;

    // Real-time. 0, or non-zero when the frames could not be taken: -ENOBUFS when the ring is full (the
    // frames are lost), or the status of the writer thread's last failed file write.
    int write(const float* interleaved, int64_t frames) noexcept;

    // Writes what is still in the ring, completes the header and closes the file. Once it returns the
    // file is complete; later calls do nothing.
    void finish();

  private:
    void drainLoop();
    void drain();

    SNDFILE* file_ = nullptr;
    StereoFrameRing ring_;
    std::atomic<int32_t> fileError_{0};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread thread_;
};
