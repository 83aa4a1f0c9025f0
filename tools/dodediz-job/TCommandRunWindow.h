#pragma once

#include "generate/IRunWindow.h"

#include <span>
#include <string>
#include <vector>

namespace dodediz {
class TProject;
}

namespace dodediz::jobcli {

class TProgressBar;

// The window's part in a generation run for the command line: the list
// holds the job's products, message boxes are kept for the caller to
// print, waits sleep until the batch ends or writes, and the progress goes
// to a bar.
class TCommandRunWindow : public IRunWindow {
public:
    TCommandRunWindow(const TProject& job, TProgressBar& bar)
        : FJob(job)
        , FBar(bar)
    {
    }

    std::vector<std::string> Messages;

    int ListItemCount() const override;
    void ShowMessage(const std::string& text) override;
    void ProcessMessages() override { }
    void WaitForMessages(std::span<const int> wakeHandles, int timeoutMs) override;
    bool Terminated() const override { return false; }
    void BeginProgress(int total) override;
    void ShowProgress(int done) override;
    void EndProgress() override;

private:
    const TProject& FJob;
    TProgressBar& FBar;
};

} // namespace dodediz::jobcli
