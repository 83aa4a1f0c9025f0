#include "generate/RunToEnd.h"

#include "generate/TGenerationRun.h"

#include <vector>

#include <poll.h>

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
        std::vector<pollfd> polls;
        if (wait.ExitHandle >= 0)
            polls.push_back({ wait.ExitHandle, POLLIN, 0 });
        if (wait.OutputDue && wait.OutputHandle >= 0)
            polls.push_back({ wait.OutputHandle, POLLIN, 0 });
        // An interrupted sleep only means an early look at the batch.
        ::poll(polls.data(), polls.size(), wait.TimeoutMs);
        run.Advance();
    }
    if (run.IsBatchEnded())
        run.Finish();
}

} // namespace dodediz
