#pragma once

#include <string>

namespace dodediz {

// The system's text for an errno value ("No such file or directory"), safe
// to call from any thread, unlike strerror.
std::string SystemErrorText(int error);

} // namespace dodediz
