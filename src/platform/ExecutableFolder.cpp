/*
 * Takes the running program's path from the system and cuts it at the last separator, with an
 * empty string for failure.
 */
#include "platform/ExecutableFolder.h"

#ifdef _WIN32

#include "platform/WindowsText.h"

#include <windows.h>

namespace dodediz {

std::string ExecutableFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length that reaches the buffer's size means the path was cut short, so it is refused.
    if (n == 0 || n >= path.size())
        return {};
    path.resize(n);
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Utf8FromWide(std::wstring_view(path).substr(0, slash));
}

} // namespace dodediz

#else

#include <climits>
#include <vector>

#include <unistd.h>

namespace dodediz {

std::string ExecutableFolder()
{
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return {};
    // readlink writes no closing zero, so the returned length sets the end.
    const std::string exe(path.data(), static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/tool" gives "/", since an empty string would mean failure.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

} // namespace dodediz

#endif
