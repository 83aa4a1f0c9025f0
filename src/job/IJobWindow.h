#pragma once

#include "job/TJobSettings.h"

#include <string>

namespace dodediz {

// What the job needs of the main window: its setting controls and its
// product list lines. The window implements it; tests use a fake.
class IJobWindow {
public:
    virtual ~IJobWindow() = default;

    // The seven setting controls as they stand (the currency as the list
    // shows it, empty when no entry is selected).
    virtual TJobSettings ReadSettings() const = 0;
    // Puts settings into the controls; the currency selects the first entry
    // equal to it without regard to ASCII case, or none.
    virtual void ShowSettings(const TJobSettings& settings) = 0;

    virtual void ClearListItems() = 0;
    virtual void AddListItem(const std::string& text) = 0;
};

} // namespace dodediz
