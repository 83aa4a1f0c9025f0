#pragma once

#include <string>

namespace dodediz {

// Makes `folder` (a UTF-8 name) the working folder: 0, or the error number
// (errno) on failure.
int ChangeWorkingFolder(const std::string& folder);

} // namespace dodediz
