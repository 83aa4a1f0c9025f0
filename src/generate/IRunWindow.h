#pragma once

#include <string>

namespace dodediz {

// What the generation run needs of the main window and the application.
class IRunWindow {
public:
    virtual ~IRunWindow() = default;

    // The number of lines of the product list.
    virtual int ListItemCount() const = 0;
    // The plain message box; returns when the user closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Handles every window message that is waiting, then returns.
    virtual void ProcessMessages() = 0;
    // Sleeps until a window message arrives or `wakeHandle` becomes readable
    // (-1: no handle, wake up again soon); what arrives meanwhile is handled.
    virtual void WaitForMessages(int wakeHandle) = 0;
    // Set once the application has been told to end.
    virtual bool Terminated() const = 0;
};

} // namespace dodediz
