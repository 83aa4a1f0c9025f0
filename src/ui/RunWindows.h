#pragma once

#include <functional>

namespace dodediz {

class TApplication;

// Creates the main window with its job and the hidden About window, shows
// the main window and runs the message loop until the program is told to
// end. `whenRunning`, if given, runs once inside the loop, through the
// handler wrapper. Returns the process exit code, always 0.
int RunWindows(TApplication& application, const std::function<void()>& whenRunning = {});

} // namespace dodediz
