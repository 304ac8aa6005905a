#include "session/task_pool.h"

#include <utility>

TaskPool::TaskPool(int threads, std::function<void()> wake) : wake_(std::move(wake)) {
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
    wake_();
}

std::vector<std::function<void()>> TaskPool::takeResults() {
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
