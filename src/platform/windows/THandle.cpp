/*
 * Closes the handle a THandle owns when the object goes or takes over another, and writes bytes
 * whole to any handle.
 */
#include "platform/windows/THandle.h"

#include <algorithm>
#include <climits>

namespace dodediz {

THandle::~THandle()
{
    if (IsOpen())
        CloseHandle(FHandle);
}

THandle& THandle::operator=(THandle&& other) noexcept
{
    // Without this test a move onto itself would keep a handle it had just closed.
    if (this != &other) {
        if (IsOpen())
            CloseHandle(FHandle);
        // The source is left without a handle, so its destructor does not close this one again.
        FHandle = std::exchange(other.FHandle, INVALID_HANDLE_VALUE);
    }
    return *this;
}

bool WriteWhole(HANDLE handle, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), INT_MAX));
        // A successful call that writes nothing counts as a failure, since the loop might
        // otherwise never end.
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

} // namespace dodediz
