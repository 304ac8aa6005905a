#include "dsp/work_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <pthread.h>

namespace DSP {

struct WorkPool::Job {
    const std::function<void(size_t)>* task;
    size_t count;
    std::atomic<size_t> next{0};
    std::mutex mutex; // guards finished and failure
    std::condition_variable allDone;
    size_t finished = 0;
    std::exception_ptr failure;
};

WorkPool& WorkPool::shared() {
    static WorkPool pool(std::max(2u, std::thread::hardware_concurrency()) - 1);
    return pool;
}

WorkPool::WorkPool(unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) {
        threads_.emplace_back([this] { work(); });
        // Named from here, so the name is in place before anyone looks.
        pthread_setname_np(threads_.back().native_handle(), "dsp worker");
    }
}

WorkPool::~WorkPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

// Claims indices of the job until none is left; each call's end is counted, so the submitter knows
// when the last claimed call has returned.
void WorkPool::runShare(Job& job) {
    for (size_t i; (i = job.next.fetch_add(1)) < job.count;) {
        std::exception_ptr failure;
        try {
            (*job.task)(i);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(job.mutex);
        if (failure && !job.failure) job.failure = failure;
        if (++job.finished == job.count) job.allDone.notify_all();
    }
}

void WorkPool::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = jobs_.front();
            // Every index of the job may be claimed at once by threads already running it.
            if (job->next.load() >= job->count) {
                jobs_.pop_front();
                continue;
            }
        }
        runShare(*job);
        const std::lock_guard lock(mutex_);
        if (!jobs_.empty() && jobs_.front() == job) jobs_.pop_front();
    }
}

void WorkPool::forEach(size_t count, const std::function<void(size_t)>& task) {
    if (count == 0) return;
    auto job = std::make_shared<Job>();
    job->task = &task;
    job->count = count;
    if (count > 1 && !threads_.empty()) {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(job);
        }
        if (count == 2)
            wake_.notify_one();
        else
            wake_.notify_all();
    }
    runShare(*job);
    {
        // Nothing is left to claim: a thread that finds the job later need not look at it.
        const std::lock_guard lock(mutex_);
        const auto queued = std::find(jobs_.begin(), jobs_.end(), job);
        if (queued != jobs_.end()) jobs_.erase(queued);
    }
    std::unique_lock lock(job->mutex);
    job->allDone.wait(lock, [&] { return job->finished == job->count; });
    if (job->failure) std::rethrow_exception(job->failure);
}

void WorkPool::inParallel(const std::function<void()>& first, const std::function<void()>& second) {
    forEach(2, [&](size_t i) { i == 0 ? first() : second(); });
}

} // namespace DSP
