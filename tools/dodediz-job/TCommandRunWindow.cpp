#include "TCommandRunWindow.h"

#include "TProgressBar.h"

#include "job/TProject.h"

#include <poll.h>

namespace dodediz::jobcli {

int TCommandRunWindow::ListItemCount() const
{
    return FJob.ProductCount();
}

void TCommandRunWindow::ShowMessage(const std::string& text)
{
    FBar.End();
    Messages.push_back(text);
}

void TCommandRunWindow::WaitForMessages(std::span<const int> wakeHandles, int timeoutMs)
{
    // No window messages arrive here: only the batch can wake us.
    std::vector<pollfd> polls;
    for (int handle : wakeHandles)
        polls.push_back({ handle, POLLIN, 0 });
    ::poll(polls.data(), polls.size(), timeoutMs < 0 ? 20 : timeoutMs);
}

void TCommandRunWindow::BeginProgress(int total)
{
    FBar.Begin(total);
}

void TCommandRunWindow::ShowProgress(int done)
{
    FBar.Show(done);
}

void TCommandRunWindow::EndProgress()
{
    FBar.End();
}

} // namespace dodediz::jobcli
