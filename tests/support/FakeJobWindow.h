#pragma once

#include "job/IJobWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace dodediz::test {

// A stand-in for the main window, for tests, fuzzers and benchmarks: setting
// controls whose currency list works as the window's does, list lines, and
// a count of the times waiting messages were let through. `OnProcessMessages`
// runs inside ProcessMessages, to act "in the middle" of a save or a load.
class FakeJobWindow : public IJobWindow {
public:
    TJobSettings Settings; // what the setting controls show
    std::vector<std::string> Lines; // the product list lines
    int ProcessMessagesCalls = 0;
    std::function<void()> OnProcessMessages;

    TJobSettings ReadSettings() const override { return Settings; }
    void ShowSettings(const TJobSettings& settings) override;
    void ClearListItems() override { Lines.clear(); }
    void AddListItem(const std::string& text) override { Lines.push_back(text); }
    void ProcessMessages() override;
};

} // namespace dodediz::test
