#pragma once

#include <span>
#include <string>

namespace dodediz {

// What the generation run needs of the main window and the application.
class IRunWindow {
public:
    virtual ~IRunWindow() = default;

    // The number of lines of the product list.
    virtual int ListItemCount() const = 0;
    // The plain message box; returns when the user closed it. Lines are
    // separated by carriage returns.
    virtual void ShowMessage(const std::string& text) = 0;
    // Handles waiting window messages, then returns. A window may let them
    // through less often than it is called (a job file calls it once per
    // product); the first call of an operation always handles them.
    virtual void ProcessMessages() = 0;
    // Sleeps until a window message arrives, one of `wakeHandles` becomes
    // readable, or `timeoutMs` milliseconds have passed (-1: no limit; with
    // no handle either, the window wakes up again soon); what arrives
    // meanwhile is handled.
    virtual void WaitForMessages(std::span<const int> wakeHandles, int timeoutMs) = 0;
    // Set once the application has been told to end.
    virtual bool Terminated() const = 0;

    // How far a running batch has come: it started with `total` pages to
    // make, `done` of them are finished. The window decides whether and how
    // often to show it; EndProgress puts everything back as it was.
    virtual void BeginProgress(int total) = 0;
    virtual void ShowProgress(int done) = 0;
    virtual void EndProgress() = 0;
};

} // namespace dodediz
