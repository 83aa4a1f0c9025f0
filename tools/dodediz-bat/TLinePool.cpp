#include "TLinePool.h"

#include <system_error>

namespace dodediz::batch {

TLinePool::TLinePool(int workers)
    : FWanted(workers < 1 ? 1 : workers)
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

int TLinePool::Workers() const
{
    std::lock_guard lock(FMutex);
    return static_cast<int>(FThreads.size());
}

void TLinePool::Start()
{
    FStarted = true;
    try {
        FThreads.reserve(static_cast<std::size_t>(FWanted));
        for (int i = 0; i < FWanted; ++i)
            FThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Too many threads for the system (ulimit -u): those started do.
    } catch (const std::bad_alloc&) {
    }
}

void TLinePool::Queue(std::function<void()> task)
{
    if (!FStarted)
        Start();
    if (FThreads.empty()) {
        task();
        return;
    }
    {
        std::lock_guard lock(FMutex);
        FTasks.push_back(std::move(task));
    }
    FWake.notify_one();
}

void TLinePool::Work() noexcept
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStopping || !FTasks.empty(); });
            if (FTasks.empty())
                return;
            task = std::move(FTasks.front());
            FTasks.pop_front();
        }
        task();
    }
}

} // namespace dodediz::batch
