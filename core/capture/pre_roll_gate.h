#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// A buffer is loud when the larger of its two channel peaks is above this linear level (about -60 dBFS),
// and quiet at or below it. The pre-roll gate, the capture's last-loud bookkeeping and the session's
// level checks all use this one value.
inline constexpr float loudThreshold = 0.001f;

// Holds the most recent quiet audio while a take waits for sound, so that the first note is not cut.
// A value type that only copies: it runs inside the real-time callback, so it never allocates, locks or
// makes a system call. The ring belongs to whoever creates the gate, who allocates it zeroed and frees it.
struct PreRollGate {
    int64_t capacity;  // frames the ring holds, at least 1; fixed at creation
    float* ring;       // 2 * capacity floats: interleaved stereo frame slots (left, right)
    int64_t pos = 0;   // slot written next, 0 ... capacity - 1
    int64_t fill = 0;  // frames held, 0 ... capacity
    bool open = false; // sound has arrived; everything passes through

    // Takes `frames` interleaved stereo frames whose peak over both channels is `peak`. A quiet buffer
    // of a closed gate goes into the ring and false comes back. A loud one hands the held frames, oldest
    // first, to flush(const float* frames, int64_t count) in at most two calls, opens the gate and
    // returns true: the caller then writes the buffer itself, after the flushed frames. An open gate
    // returns true at once.
    template <class Flush> bool feed(const float* samples, int64_t frames, float peak, Flush&& flush) {
        if (open) return true;
        if (peak <= loudThreshold) {
            keep(samples, frames);
            return false;
        }
        if (fill == capacity) {
            if (capacity - pos > 0) flush(static_cast<const float*>(ring + 2 * pos), capacity - pos);
            if (pos > 0) flush(static_cast<const float*>(ring), pos);
        } else if (fill > 0) {
            flush(static_cast<const float*>(ring), fill);
        }
        open = true;
        pos = 0;
        fill = 0;
        return true;
    }

  private:
    // Same result as copying frame by frame with wrap-around: of a buffer longer than the ring only its
    // last `capacity` frames would survive, so the others are skipped, and the rest goes in two blocks.
    void keep(const float* samples, int64_t frames) {
        if (frames <= 0) return;
        const int64_t skipped = std::max<int64_t>(0, frames - capacity);
        pos = (pos + skipped) % capacity;
        samples += 2 * skipped;
        int64_t left = frames - skipped;
        while (left > 0) {
            const int64_t run = std::min(left, capacity - pos);
            std::memcpy(ring + 2 * pos, samples, static_cast<size_t>(run) * 2 * sizeof(float));
            samples += 2 * run;
            left -= run;
            pos = (pos + run) % capacity;
        }
        fill = std::min(fill + frames, capacity);
    }
};
