#include "platform/ExecutableFolder.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

namespace dodediz {

std::string ExecutableFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size())
        return {};
    path.resize(n);
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Utf8FromWide(std::wstring_view(path).substr(0, slash));
}

} // namespace dodediz
