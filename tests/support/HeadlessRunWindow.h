#pragma once

#include "generate/IRunWindow.h"

#include <span>
#include <string>
#include <vector>

namespace dodediz {
class TProject;
}

namespace dodediz::test {

// The window's part in a generation run with the real shell, for a program
// without a window: the list holds the job's products, messages are kept,
// and waits sleep until the batch ends or writes.
class HeadlessRunWindow : public IRunWindow {
public:
    explicit HeadlessRunWindow(const TProject& job)
        : FJob(job)
    {
    }

    std::vector<std::string> Messages;
    std::vector<int> Progress; // the total, then each count as it came

    int ListItemCount() const override;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void ProcessMessages() override { }
    void WaitForMessages(std::span<const int> wakeHandles, int timeoutMs) override;
    bool Terminated() const override { return false; }
    void BeginProgress(int total) override { Progress.assign(1, total); }
    void ShowProgress(int done) override { Progress.push_back(done); }
    void EndProgress() override { }

private:
    const TProject& FJob;
};

} // namespace dodediz::test
