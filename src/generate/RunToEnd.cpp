#include "generate/RunToEnd.h"

#include "generate/TGenerationRun.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

namespace dodediz {

void RunToEnd(TGenerationRun& run, const std::function<void()>& beforeEachWait)
{
    run.Start();
    while (run.IsWaiting()) {
        if (beforeEachWait) {
            beforeEachWait();
            if (!run.IsWaiting())
                break;
        }
        const TRunWait wait = run.Wait();
#ifdef _WIN32
        // The batch's output is not captured here: only its end is waited for.
        const DWORD timeout = wait.TimeoutMs < 0 ? INFINITE : static_cast<DWORD>(wait.TimeoutMs);
        if (wait.ExitHandle != -1)
            WaitForSingleObject(reinterpret_cast<HANDLE>(wait.ExitHandle), timeout);
        else
            Sleep(timeout == INFINITE ? 100 : timeout);
#else
        std::vector<pollfd> polls;
        if (wait.ExitHandle >= 0)
            polls.push_back({ static_cast<int>(wait.ExitHandle), POLLIN, 0 });
        if (wait.OutputDue && wait.OutputHandle >= 0)
            polls.push_back({ wait.OutputHandle, POLLIN, 0 });
        // An interrupted sleep only means an early look at the batch.
        ::poll(polls.data(), polls.size(), wait.TimeoutMs);
#endif
        run.Advance();
    }
    if (run.IsBatchEnded())
        run.Finish();
}

} // namespace dodediz
