#pragma once

#include <functional>
#include <memory>

namespace dodediz {

class IShell;
class TApplication;
class TForm1;

// Creates the main window with its job and the hidden About window, hands
// the main window the shell that starts Run.bat, shows it and runs the
// message loop until the program is told to end. `whenRunning`, if given,
// runs once inside the loop, through the handler wrapper. Returns the
// process exit code, always 0.
int RunWindows(
    TApplication& application, std::unique_ptr<IShell> shell, const std::function<void(TForm1&)>& whenRunning = {});

} // namespace dodediz
