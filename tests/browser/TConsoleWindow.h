#pragma once

#include "generate/IRunWindow.h"
#include "job/IJobWindow.h"

#include <span>
#include <string>
#include <vector>

namespace dodediz::test {

// What loading a job and generating its pages need of the main window, for
// a program without one: settings and list lines are kept, messages are
// printed on standard output, and waits sleep until the batch ends.
class TConsoleWindow : public IJobWindow, public IRunWindow {
public:
    TJobSettings ReadSettings() const override { return FSettings; }
    void ShowSettings(const TJobSettings& settings) override { FSettings = settings; }
    void ClearListItems() override { FLines.clear(); }
    void AddListItem(const std::string& text) override { FLines.push_back(text); }
    void ProcessMessages() override { }

    int ListItemCount() const override { return static_cast<int>(FLines.size()); }
    void ShowMessage(const std::string& text) override;
    void WaitForMessages(std::span<const int> wakeHandles, int timeoutMs) override;
    bool Terminated() const override { return false; }
    void BeginProgress(int) override { }
    void ShowProgress(int) override { }
    void EndProgress() override { }

    const std::vector<std::string>& Messages() const { return FMessages; }

private:
    TJobSettings FSettings;
    std::vector<std::string> FLines;
    std::vector<std::string> FMessages;
};

} // namespace dodediz::test
