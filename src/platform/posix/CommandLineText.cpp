/*
 * Writes text to stdout or stderr and flushes it at once, so that a buffered write's failure
 * reaches the result.
 */
#include "platform/CommandLineText.h"

#include <cstdio>

namespace dodediz {

bool WriteCommandLineText(std::string_view text, bool toError)
{
    std::FILE* out = toError ? stderr : stdout;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fflush(out) == 0 && written;
}

} // namespace dodediz
