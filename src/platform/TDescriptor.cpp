/*
 * Passes ownership on by exchanging the held number for -1, so a descriptor given up is not closed
 * again by its former holder.
 */
#include "platform/TDescriptor.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace dodediz {

TDescriptor::~TDescriptor()
{
    Reset();
}

TDescriptor::TDescriptor(TDescriptor&& other) noexcept
    : FFd(other.Release())
{
}

TDescriptor& TDescriptor::operator=(TDescriptor&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int TDescriptor::Release()
{
    return std::exchange(FFd, -1);
}

void TDescriptor::Reset(int fd)
{
    const int old = std::exchange(FFd, fd);
    if (old >= 0)
        ::close(old);
}

int TDescriptor::Close()
{
    // Given up before the close, so the destructor finds -1 even when close() reports an error.
    const int fd = Release();
    if (fd < 0)
        return 0;
    // Linux closes the descriptor even when close() fails: never again.
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace dodediz
