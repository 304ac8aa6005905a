#include "dsp/followed_count.h"

namespace DSP {

void FollowedCount::publish(size_t count) noexcept {
    // Only the producer writes: after its failure, nothing it publishes can be trusted.
    if (count_.load(std::memory_order_relaxed) == failed) return;
    count_.store(count, std::memory_order_release);
    count_.notify_all();
}

void FollowedCount::fail() noexcept {
    publish(failed);
}

std::optional<size_t> FollowedCount::waitBeyond(size_t seen) const noexcept {
    size_t now = count_.load(std::memory_order_acquire);
    while (now <= seen) {
        count_.wait(now, std::memory_order_acquire);
        now = count_.load(std::memory_order_acquire);
    }
    if (now == failed) return std::nullopt;
    return now;
}

} // namespace DSP
