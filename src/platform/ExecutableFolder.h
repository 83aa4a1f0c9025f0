#pragma once

#include <string>

namespace dodediz {

// The folder of the running program's file (where its companions, the
// batch interpreter and the encryption tool, are installed beside it);
// empty when the system does not tell.
std::string ExecutableFolder();

// The running program's file name, without its folder and, on Windows, its
// ".exe" ("dodediz-gui"); empty when the system does not say.
std::string ExecutableName();

} // namespace dodediz
