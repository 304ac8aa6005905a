#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace DSP {

// A few long-lived threads that share the measuring and mastering work with whoever asks, instead of a
// thread started per call. A caller always works on its own job too, and finishes on its own whatever
// the pool's threads do not take, so a job submitted from inside a job, or while every thread is busy
// with another caller's, still completes.
class WorkPool {
  public:
    // The program's pool: one thread fewer than the processor has cores (at least one), started on
    // first use and named "dsp worker".
    static WorkPool& shared();

    explicit WorkPool(unsigned threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Calls task(i) once for every i < count, spread over the calling thread and the pool's threads,
    // and returns when every call has returned. The first exception a call throws is rethrown here,
    // after all calls are done.
    void forEach(size_t count, const std::function<void(size_t)>& task);

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    // Runs first and second at the same time where a thread is free.
    void inParallel(const std::function<void()>& first, const std::function<void()>& second);

  private:
    struct Job;
    void work();
    static void runShare(Job& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace DSP
