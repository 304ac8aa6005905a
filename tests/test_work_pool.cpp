#include "dsp/work_pool.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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
