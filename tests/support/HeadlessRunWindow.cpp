#include "HeadlessRunWindow.h"

#include "job/TProject.h"

#include <poll.h>

namespace dodediz::test {

int HeadlessRunWindow::ListItemCount() const
{
    return FJob.ProductCount();
}

void HeadlessRunWindow::WaitForMessages(std::span<const int> wakeHandles, int timeoutMs)
{
    // No window messages arrive here: only the batch can wake us.
    std::vector<pollfd> polls;
    for (int handle : wakeHandles)
        polls.push_back({ handle, POLLIN, 0 });
    ::poll(polls.data(), polls.size(), timeoutMs < 0 ? 20 : timeoutMs);
}

} // namespace dodediz::test
