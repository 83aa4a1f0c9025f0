#pragma once

#include "platform/IBatchStarter.h"

#include <memory>

namespace dodediz {

// How this system starts the window's Run.bat: on Windows the shell and
// cmd.exe, as the desktop does; elsewhere our own batch interpreter beside
// the running program.
std::unique_ptr<IBatchStarter> MakeDefaultBatchStarter();

} // namespace dodediz
