#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace dodediz::batch {

// Up to a fixed number of worker threads that run tasks in the order they
// were given. The threads start with the first task; when the system
// refuses some of them, the pool goes on with those it has, and with none
// a task runs on the caller's thread. Tasks must be noexcept, so that each
// one delivers its own result.
class TLinePool {
public:
    explicit TLinePool(int workers);
    ~TLinePool(); // finishes the tasks given, then stops the threads
    TLinePool(const TLinePool&) = delete;
    TLinePool& operator=(const TLinePool&) = delete;

    // Throws std::bad_alloc only when the task could not be queued; it has
    // then not run.
    template<typename TTask>
    requires std::is_nothrow_invocable_v<TTask&>
    void Submit(TTask task) { Queue(std::function<void()>(std::move(task))); }

    // The threads running (0 before the first task, or when none could be
    // started).
    int Workers() const;

private:
    void Queue(std::function<void()> task);
    void Start();
    void Work() noexcept;

    int FWanted;
    bool FStarted = false;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FTasks;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

} // namespace dodediz::batch
