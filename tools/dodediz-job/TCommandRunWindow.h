#pragma once

#include "generate/IRunWindow.h"

#include <string>
#include <vector>

namespace dodediz {
class TProject;
}

namespace dodediz::jobcli {

class TProgressBar;

// The window's part in a generation run for the command line: the list
// holds the job's products, message boxes are kept for the caller to
// print, and the progress goes to a bar.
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
    void BeginProgress(int total) override;
    void ShowProgress(int done) override;
    void EndProgress() override;

private:
    const TProject& FJob;
    TProgressBar& FBar;
};

} // namespace dodediz::jobcli
