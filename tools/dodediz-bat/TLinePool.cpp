/*
 * Passes tasks to worker threads through a locked queue: Submit appends and wakes one worker, Work
 * takes from the front and runs the task outside the lock.
 */
#include "TLinePool.h"

namespace dodediz::batch {

TLinePool::TLinePool(int workers)
    : FWorkers(workers < 1 ? 1 : workers)
{
}

TLinePool::~TLinePool()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    for (auto& thread : FThreads)
        thread.join();
}

void TLinePool::Submit(std::function<void()> task)
{
    {
        std::lock_guard lock(FMutex);
        FTasks.push_back(std::move(task));
    }
    // FThreads is read without the lock, so Submit must not be called from two threads at once.
    if (FThreads.empty()) {
        for (int i = 0; i < FWorkers; ++i)
            FThreads.emplace_back([this] { Work(); });
    }
    FWake.notify_one();
}

void TLinePool::Work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStopping || !FTasks.empty(); });
            // The queue can be empty here only when stopping, so tasks still waiting at
            // destruction run first.
            if (FTasks.empty())
                return;
            task = std::move(FTasks.front());
            FTasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            // Tasks report their own failures; nothing may end the thread.
        }
    }
}

} // namespace dodediz::batch
