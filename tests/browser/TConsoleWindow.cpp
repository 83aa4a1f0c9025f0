#include "TConsoleWindow.h"

#include <cstdio>
#include <vector>

#include <poll.h>

namespace dodediz::test {

void TConsoleWindow::ShowMessage(const std::string& text)
{
    FMessages.push_back(text);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void TConsoleWindow::WaitForMessages(std::span<const int> wakeHandles, int timeoutMs)
{
    // No window messages arrive here: only the batch can wake us.
    std::vector<pollfd> handles;
    for (int handle : wakeHandles) {
        if (handle >= 0)
            handles.push_back({ handle, POLLIN, 0 });
    }
    ::poll(handles.data(), handles.size(), handles.empty() && timeoutMs < 0 ? 10 : timeoutMs);
}

} // namespace dodediz::test
