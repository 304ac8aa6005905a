#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

namespace DSP {

// How far a producer on one thread has come through storage that followers on other threads read behind
// it: the producer publishes a count of finished items, and a follower reads only items below the count
// it was given. The storage must stay where it is from the first publication on. A producer that fails
// says so, and every follower's wait ends then instead of waiting for items that will never come.
class FollowedCount {
  public:
    // Producer: items [0, count) are final. Counts only grow; after a failure they are not heard.
    void publish(size_t count) noexcept;
    // Producer: nothing more will come.
    void fail() noexcept;
    // Producer: runs `work`; when it throws, the followers are told before the exception goes on.
    template <typename Work> void produce(Work&& work) {
        try {
            work();
        } catch (...) {
            fail();
            throw;
        }
    }

    // Follower: waits until more than `seen` items are published, and returns the count; nothing when the
    // producer failed.
    std::optional<size_t> waitBeyond(size_t seen) const noexcept;

  private:
    static constexpr size_t failed = ~size_t{0};
    std::atomic<size_t> count_{0};
};

} // namespace DSP
