#include "base/SystemErrorText.h"

#include <cstring>

namespace dodediz {

namespace {

// The GNU strerror_r returns its text (in the buffer or a static one); the
// POSIX one returns a status and fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*)
{
    return result;
}

[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

std::string SystemErrorText(int error)
{
    char buffer[256] = {};
#ifdef _WIN32
    const char* text = ErrorTextOf(strerror_s(buffer, sizeof buffer, error), buffer);
#else
    const char* text = ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
    if (text == nullptr || *text == '\0')
        return "Unknown error " + std::to_string(error);
    return text;
}

} // namespace dodediz
