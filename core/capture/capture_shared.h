#pragma once

#include <atomic>
#include <cstdint>

// What the real-time capture callback tells the rest of the program: levels, frames written, when it was
// last loud, the last failed write, what broke the take and whether it still waits for sound. One record
// per capture engine.
// Each field is read and written on its own, relaxed, with no lock: no field depends on another being
// seen in the same state, and the audio thread must never block. A reader clears the peaks by exchanging
// them for 0, so that no raise is lost between its read and its clear.
struct CaptureShared {
    std::atomic<float> peakL{0};    // highest absolute left sample written since the reader cleared it
    std::atomic<float> peakR{0};    // the same for the right channel
    std::atomic<int64_t> frames{0}; // frames handed to the take file so far; never more than it holds
    std::atomic<int64_t> lastLoudFrame{-1}; // `frames` at the end of the last loud buffer; -1 before one
    std::atomic<int32_t> writeError{0};     // status of the last failed live write; 0 while none failed
    // What ended the take before its time, a negative errno: the server lost (-EPIPE) or not answering,
    // the capture stream failed, or the take file could no longer be written (-ENOSPC). 0 while it is sound.
    std::atomic<int32_t> failure{0};
    std::atomic<bool> gated{false}; // waiting for sound: nothing written yet
    // Spans the capture lost while the graph went on, each written as silence of its length.
    std::atomic<int32_t> dropouts{0};

    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    // A failure is kept only when none came before it: the first is the cause, the rest its consequences.
    void fail(int32_t status) {
        int32_t none = 0;
        failure.compare_exchange_strong(none, status, std::memory_order_relaxed);
    }

    // Every start of a capture: everything but `gated` back to its initial value.
    void reset() {
        peakL.store(0, std::memory_order_relaxed);
        peakR.store(0, std::memory_order_relaxed);
        frames.store(0, std::memory_order_relaxed);
        lastLoudFrame.store(-1, std::memory_order_relaxed);
        writeError.store(0, std::memory_order_relaxed);
        failure.store(0, std::memory_order_relaxed);
        dropouts.store(0, std::memory_order_relaxed);
    }
};
