#pragma once

#include <string_view>
#include <utility>

#include <windows.h>

namespace dodediz {

// Owns a Windows handle: it is closed with the object. The Windows side's
// counterpart of TDescriptor.
class THandle {
public:
    explicit THandle(HANDLE handle = INVALID_HANDLE_VALUE)
        : FHandle(handle)
    {
    }
    ~THandle();
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    THandle(THandle&& other) noexcept
        : FHandle(std::exchange(other.FHandle, INVALID_HANDLE_VALUE))
    {
    }
    THandle& operator=(THandle&& other) noexcept;

    HANDLE Get() const { return FHandle; }
    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }

private:
    HANDLE FHandle;
};

// Writes all the bytes to the handle (a file, a pipe, a console), however
// many calls that takes. Returns false when a write fails or writes nothing.
bool WriteWhole(HANDLE handle, std::string_view bytes) noexcept;

} // namespace dodediz
