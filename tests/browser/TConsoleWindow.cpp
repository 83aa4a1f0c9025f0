#include "TConsoleWindow.h"

#include <cstdio>

#include <poll.h>

namespace dodediz::test {

void TConsoleWindow::ShowMessage(const std::string& text)
{
    FMessages.push_back(text);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void TConsoleWindow::WaitForMessages(int wakeHandle)
{
    // No window messages arrive here: only the batch's end can wake us.
    pollfd handle { wakeHandle, POLLIN, 0 };
    ::poll(&handle, wakeHandle >= 0 ? 1 : 0, 100);
}

} // namespace dodediz::test
