#pragma once

#include <string>

namespace dodediz {

// What the generation run needs of the main window and the application. The
// run never waits inside these calls: whoever drives it (the window's event
// loop, or RunToEnd) watches the batch and hands its events to the run.
class IRunWindow {
public:
    virtual ~IRunWindow() = default;

    // The number of lines of the product list.
    virtual int ListItemCount() const = 0;
    // The plain message box; returns when the user closed it. Lines are
    // separated by carriage returns.
    virtual void ShowMessage(const std::string& text) = 0;

    // How far a running batch has come: it started with `total` pages to
    // make, `done` of them are finished. The window decides whether and how
    // often to show it; EndProgress puts everything back as it was.
    virtual void BeginProgress(int total) = 0;
    virtual void ShowProgress(int done) = 0;
    virtual void EndProgress() = 0;

    // How the final box tells the seller to make the Payment Links that
    // products lack: the command line's way, or the window's own.
    virtual std::string LinksHint() const { return "run dodediz-job links"; }
};

} // namespace dodediz
