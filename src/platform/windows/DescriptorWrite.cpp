/*
 * Writes bytes whole to a C runtime descriptor and tells character devices from files.
 */
#include "platform/DescriptorWrite.h"

#include <algorithm>

#include <io.h>

namespace dodediz {

bool WriteFully(int fd, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        // _write returns an int, so a chunk of at most 1 GiB keeps its count in range.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int written = _write(fd, bytes.data(), chunk);
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool IsTerminal(int fd) noexcept
{
    return _isatty(fd) != 0;
}

} // namespace dodediz
