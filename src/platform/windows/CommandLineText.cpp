#include "platform/CommandLineText.h"

#include "platform/ExecutableFolder.h"
#include "platform/windows/WindowsText.h"

#include <algorithm>
#include <climits>
#include <string>

#include <windows.h>

namespace dodediz {

namespace {

bool WriteWhole(HANDLE out, std::string_view text)
{
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), INT_MAX));
        if (!WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

bool IsUsable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool WriteCommandLineText(std::string_view text, bool toError)
{
    if (const HANDLE out = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); IsUsable(out))
        return WriteWhole(out, text);
    // A console program's line ends for the console of cmd.exe.
    std::string lines;
    for (const char c : text) {
        if (c == '\n')
            lines.push_back('\r');
        lines.push_back(c);
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = console != INVALID_HANDLE_VALUE && WriteWhole(console, lines);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (written)
            return true;
    }
    const std::wstring caption = WideFromUtf8(ExecutableName());
    return MessageBoxW(nullptr, WideFromUtf8(lines).c_str(), caption.c_str(),
               MB_OK | (toError ? MB_ICONERROR : MB_ICONINFORMATION) | MB_SETFOREGROUND)
        != 0;
}

} // namespace dodediz
