#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dodediz::batch {

// A fixed number of worker threads that run tasks in the order they were
// given. The threads start with the first task. A task must not throw;
// one that does is stopped at the thread's edge and the thread goes on.
class TLinePool {
public:
    explicit TLinePool(int workers);
    ~TLinePool(); // finishes the tasks given, then stops the threads
    TLinePool(const TLinePool&) = delete;
    TLinePool& operator=(const TLinePool&) = delete;

    void Submit(std::function<void()> task);

private:
    void Work();

    int FWorkers;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FTasks;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

} // namespace dodediz::batch
