#include "base/WorkingFolder.h"

#include <cerrno>

#ifdef _WIN32
#include <climits>
#include <direct.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace dodediz {

int ChangeWorkingFolder(const std::string& folder)
{
#ifdef _WIN32
    // The system's name is UTF-16.
    const int size = static_cast<int>(folder.size() < INT_MAX ? folder.size() : 0);
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, folder.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, folder.data(), size, wide.data(), static_cast<int>(wide.size()));
    if (_wchdir(wide.c_str()) == 0)
        return 0;
    // The C runtime has no errno of its own for a file named as a folder.
    return GetLastError() == ERROR_DIRECTORY ? ENOTDIR : errno;
#else
    return ::chdir(folder.c_str()) == 0 ? 0 : errno;
#endif
}

} // namespace dodediz
