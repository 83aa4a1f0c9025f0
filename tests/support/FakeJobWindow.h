#pragma once

#include "job/IJobWindow.h"

#include <string>
#include <vector>

namespace dodediz::test {

// A stand-in for the main window, for tests, fuzzers and benchmarks: setting
// controls whose currency list works as the window's does, and list lines.
class FakeJobWindow : public IJobWindow {
public:
    TJobSettings Settings; // what the setting controls show
    std::vector<std::string> Lines; // the product list lines

    TJobSettings ReadSettings() const override { return Settings; }
    void ShowSettings(const TJobSettings& settings) override;
    void ClearListItems() override { Lines.clear(); }
    void AddListItem(const std::string& text) override { Lines.push_back(text); }
};

} // namespace dodediz::test
