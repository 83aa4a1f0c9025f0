/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into errno values. Both
 * conversions ask the system for the length first, then fill a string of that size. They keep no
 * state, and empty text or text beyond INT_MAX units gives an empty string.
 */
#include "platform/windows/WindowsText.h"

#include "base/Utf8Text.h"

#include <cerrno>
#include <climits>

#include <windows.h>

namespace dodediz {

std::wstring WideFromUtf8(std::string_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    // Texts of job files saved by Western Windows programs are in their
    // ANSI code page: what is not UTF-8 is read as windows-1252, as the
    // window shows it, whatever the code page of this Windows.
    std::string converted;
    if (!IsValidUtf8(text)) {
        // The view now points into `converted`, so that string must outlive this block. The size
        // is checked again because the text can grow: the single byte E9 becomes the two bytes C3
        // A9.
        converted = Windows1252ToUtf8(text);
        text = converted;
        if (text.size() > static_cast<std::size_t>(INT_MAX))
            return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    // The length is in bytes, not characters: a lone euro sign is one UTF-16 unit and gives 3.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

int ErrnoFromSystemError(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_FILENAME_EXCED_RANGE:
        return EINVAL;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    // A code not listed above becomes a general input/output error, so a failure never comes back
    // as 0.
    default:
        return EIO;
    }
}

// Call it straight after the failed call, since a later system call on this thread may replace the
// code.
int LastErrno()
{
    return ErrnoFromSystemError(GetLastError());
}

} // namespace dodediz
