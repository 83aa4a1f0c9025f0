#pragma once

#include "generate/IRunWindow.h"

#include <string>
#include <vector>

namespace dodediz {
class TProject;
}

namespace dodediz::test {

// The window's part in a generation run, for tests, fuzzers and benchmarks:
// the list holds the job's products as they stand, and the messages and the
// progress shown are kept.
class FakeRunWindow : public IRunWindow {
public:
    explicit FakeRunWindow(const TProject& job)
        : FJob(job)
    {
    }

    std::vector<std::string> Messages;
    std::vector<int> Progress; // the total, then each count as it came
    bool ProgressEnded = false;

    int ListItemCount() const override;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void BeginProgress(int total) override { Progress.assign(1, total); }
    void ShowProgress(int done) override { Progress.push_back(done); }
    void EndProgress() override { ProgressEnded = true; }

private:
    const TProject& FJob;
};

} // namespace dodediz::test
