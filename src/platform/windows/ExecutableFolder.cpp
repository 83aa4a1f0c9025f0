/*
 * Takes the running program's full path from the system and cuts it at the last separator: the
 * part before is the folder, the part after, less .exe, the name.
 */
#include "platform/ExecutableFolder.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

namespace dodediz {

namespace {

std::wstring ExecutablePath()
{
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A full buffer means a path cut short, so it counts as none, just as the 0 of a failed call
    // does.
    path.resize(n < path.size() ? n : 0);
    return path;
}

} // namespace

std::string ExecutableFolder()
{
    const std::wstring path = ExecutablePath();
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Utf8FromWide(std::wstring_view(path).substr(0, slash));
}

std::string ExecutableName()
{
    const std::wstring path = ExecutablePath();
    // Without a separator npos + 1 wraps to 0, and the whole path is the name.
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
        name.resize(name.size() - 4);
    return Utf8FromWide(name);
}

} // namespace dodediz
