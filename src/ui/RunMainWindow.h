#pragma once

#include <functional>
#include <memory>

namespace dodediz {

class IBatchStarter;
class TApplication;
class TForm1;

// Creates the main window with its job and the hidden About window, hands
// the main window what starts Run.bat, shows it and runs the
// message loop until the program is told to end. `whenRunning`, if given,
// runs once inside the loop, through the handler wrapper. Returns the
// process exit code, always 0.
int RunMainWindow(TApplication& application, std::unique_ptr<IBatchStarter> starter,
    const std::function<void(TForm1&)>& whenRunning = {});

} // namespace dodediz
