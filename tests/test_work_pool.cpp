#include "dsp/followed_count.h"
#include "dsp/work_pool.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WorkPool, CallsEveryIndexOnceAndReturnsWhenAllAreDone) {
    DSP::WorkPool pool(3);
    for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{1000}}) {
        std::vector<std::atomic<int>> calls(count);
        pool.forEach(count, [&](size_t i) {
            if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            ++calls[i];
        });
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i].load(), 1) << count << " " << i;
    }
}

// A job started from inside a job, on a pool whose only thread is busy with the outer one: the caller
// does the inner work itself instead of waiting for a thread that never comes.
TEST(WorkPool, NestedJobsAndSeveralCallersFinish) {
    DSP::WorkPool pool(1);
    std::atomic<int> inner{0};
    pool.forEach(4, [&](size_t) { pool.forEach(3, [&](size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 12);

    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) pool.inParallel([&] { ++total; }, [&] { ++total; });
        });
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(total.load(), 4 * 50 * 2);
}

TEST(WorkPool, AFailureIsRethrownAfterEveryCallHasReturned) {
    DSP::WorkPool pool(2);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.forEach(6,
                              [&](size_t i) {
                                  if (i == 1) throw std::runtime_error("broken");
                                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                  ++finished;
                              }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 5);
    // The pool still works afterwards.
    std::atomic<int> again{0};
    pool.forEach(5, [&](size_t) { ++again; });
    EXPECT_EQ(again.load(), 5);
}

// A follower reads behind a producer on the other core: it sees only what was published, in order, up to
// the end. On a pool without threads the two run one after the other, and the follower still finishes.
TEST(FollowedCount, AFollowerReadsOnlyWhatWasPublished) {
    for (const unsigned threads : {1u, 0u}) {
        DSP::WorkPool pool(threads);
        constexpr size_t total = 100000;
        std::vector<int> items(total, 0);
        DSP::FollowedCount done;
        long sum = 0;
        pool.inParallel(
            [&] {
                for (size_t i = 0; i < total; ++i) {
                    items[i] = static_cast<int>(i % 7);
                    if (i % 1000 == 999) done.publish(i + 1);
                }
            },
            [&] {
                for (size_t seen = 0; seen < total;) {
                    const auto now = done.waitBeyond(seen);
                    ASSERT_TRUE(now);
                    for (; seen < *now; ++seen) sum += items[seen];
                }
            });
        EXPECT_EQ(sum, 299995) << threads;
    }
}

// A producer that fails, before its first item or half way, ends the follower's wait instead of leaving
// it waiting for items that never come (also where the follower runs only after it); its exception comes
// out of the pool, and what it might publish after its failure is not heard.
TEST(FollowedCount, AProducerThatFailsEndsEveryWait) {
    for (const auto& [threads, at] : {std::pair{1u, size_t{0}}, {1u, size_t{500}}, {0u, size_t{0}}}) {
        const size_t failAt = at; // a variable of its own, which the lambda below can capture
        DSP::WorkPool pool(threads);
        DSP::FollowedCount done;
        std::optional<size_t> last = 0;
        EXPECT_THROW(pool.inParallel(
                         [&] {
                             done.produce([&] {
                                 if (failAt > 0) done.publish(failAt);
                                 throw std::runtime_error("broken");
                             });
                         },
                         [&] {
                             for (size_t seen = 0; last && seen < 1000; seen = *last)
                                 last = done.waitBeyond(seen);
                         }),
                     std::runtime_error);
        EXPECT_FALSE(last) << threads << " " << failAt;
        done.publish(1000);
        EXPECT_FALSE(done.waitBeyond(0));
    }
}

TEST(WorkPool, TheSharedPoolsThreadsSayTheirJob) {
    DSP::WorkPool::shared().forEach(2, [](size_t) {});
    int named = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named += name == "dsp worker";
    }
    EXPECT_EQ(named, static_cast<int>(DSP::WorkPool::shared().threads()));
    EXPECT_GE(DSP::WorkPool::shared().threads(), 1u);
}

} // namespace
