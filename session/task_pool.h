#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Background threads for the session's long work, and the mailbox through which that work hands its
// results back. Plain standard threads and locks, so the thread checker sees every hand-over.
class TaskPool {
  public:
    // `wake` is called on the posting thread after a result has been put in the mailbox.
    TaskPool(int threads, std::function<void()> wake);
    // Lets the tasks under way finish, drops those not yet begun, and joins the threads.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void run(std::function<void()> task);
    // Any thread.
    void post(std::function<void()> result);
    // The results posted so far, oldest first; the mailbox is empty afterwards.
    std::vector<std::function<void()>> takeResults();

  private:
    void work();

    std::function<void()> wake_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::function<void()>> results_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
