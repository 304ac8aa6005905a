/*
 * Worker threads take tasks from a queue in order and run them outside the lock, so a task may
 * itself call run() or post(). Results wait in a second list until takeResults() collects them for
 * the caller to run. Closing is checked before the queue, so a worker leaves after its current
 * task.
 */
#include "session/task_pool.h"

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

TaskPool::TaskPool(int threads) : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wake_ < 0) throw std::runtime_error("no eventfd for the session's background work");
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
        tasks_.clear();
    }
    ready_.notify_all();
    for (auto& thread : threads_) thread.join();
    close(wake_);
}

void TaskPool::run(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void TaskPool::post(std::function<void()> result) {
    {
        std::lock_guard guard(lock_);
        results_.push_back(std::move(result));
    }
    const uint64_t one = 1;
    // The counter cannot overflow at one per result; a failed write leaves a wake-up already pending.
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
}

std::vector<std::function<void()>> TaskPool::takeResults() {
    uint64_t count = 0;
    // Reading resets the counter, so one wake-up can cover many results. It comes before the list
    // is emptied: the other way round, a result posted in between would lose its wake-up.
    [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    std::lock_guard guard(lock_);
    return std::exchange(results_, {});
}

void TaskPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(lock_);
            ready_.wait(guard, [this] { return closing_ || !tasks_.empty(); });
            if (closing_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}
