#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Background threads for the session's long work, and the mailbox through which that work hands its
// results back. Plain standard threads and locks, and a file descriptor that wakes the main thread's event
// loop: nothing is allocated on one thread and freed on the other behind a lock the thread checker cannot
// see.
class TaskPool {
  public:
    explicit TaskPool(int threads);
    // Lets the tasks under way finish, drops those not yet begun, and joins the threads.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void run(std::function<void()> task);
    // Any thread: puts a result in the mailbox and makes wakeFd() readable.
    void post(std::function<void()> result);
    // Readable while the mailbox holds results.
    int wakeFd() const { return wake_; }
    // The results posted so far, oldest first; the mailbox is empty afterwards.
    std::vector<std::function<void()>> takeResults();

  private:
    void work();

    int wake_ = -1; // an eventfd
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::function<void()>> results_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
