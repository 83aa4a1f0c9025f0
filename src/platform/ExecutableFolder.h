#pragma once

#include <string>

namespace dodediz {

// The folder of the running program's file (where its companions, the
// batch interpreter and the encryption tool, are installed beside it);
// empty when the system does not tell.
std::string ExecutableFolder();

} // namespace dodediz
