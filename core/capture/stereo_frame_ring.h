#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

// A single-producer, single-consumer ring of interleaved stereo float frames. The producer is the
// real-time callback: a push copies and publishes with one atomic store, never allocating, locking or
// waiting. The consumer reads the frames where they lie and then releases them.
class StereoFrameRing {
  public:
    explicit StereoFrameRing(int64_t capacityFrames)
        : capacity_(capacityFrames),
          slots_(std::make_unique<float[]>(static_cast<size_t>(2 * capacityFrames))) {}

    int64_t capacity() const { return capacity_; }
    // Frames ever pushed; on the consumer's side, every frame up to it can be peeked.
    uint64_t pushed() const noexcept { return written_.load(std::memory_order_acquire); }
    // Frames ever released by the consumer.
    uint64_t released() const noexcept { return read_.load(std::memory_order_relaxed); }

    // Producer. All or nothing: false when the frames do not fit, and then nothing is pushed.
    bool push(const float* frames, int64_t count) noexcept {
        const uint64_t written = written_.load(std::memory_order_relaxed);
        const uint64_t read = read_.load(std::memory_order_acquire);
        if (count < 0 || static_cast<uint64_t>(count) > static_cast<uint64_t>(capacity_) - (written - read))
            return false;
        int64_t slot = static_cast<int64_t>(written % static_cast<uint64_t>(capacity_));
        for (int64_t left = count; left > 0;) {
            const int64_t run = std::min(left, capacity_ - slot);
            std::memcpy(&slots_[static_cast<size_t>(2 * slot)], frames,
                        static_cast<size_t>(run) * 2 * sizeof(float));
            frames += 2 * run;
            left -= run;
            slot = 0;
        }
        written_.store(written + static_cast<uint64_t>(count), std::memory_order_release);
        return true;
    }

    // Consumer: the oldest frames that lie in one piece (`frames` set to their count, 0 when empty).
    const float* peek(int64_t& frames) const noexcept {
        const uint64_t read = read_.load(std::memory_order_relaxed);
        const uint64_t written = written_.load(std::memory_order_acquire);
        const int64_t slot = static_cast<int64_t>(read % static_cast<uint64_t>(capacity_));
        frames = std::min(static_cast<int64_t>(written - read), capacity_ - slot);
        return &slots_[static_cast<size_t>(2 * slot)];
    }

    // Consumer: hands `frames` frames from the front back to the producer.
    void release(int64_t frames) noexcept {
        read_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_release);
    }

  private:
    const int64_t capacity_;
    std::unique_ptr<float[]> slots_;
    std::atomic<uint64_t> written_{0}; // frames ever pushed
    std::atomic<uint64_t> read_{0};    // frames ever released
};
