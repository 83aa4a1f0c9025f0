/*
 * Writes text to the standard handle when that is usable, else to the parent process's console,
 * and as a last resort shows it in a message box. A usable handle gets the text as it came and its
 * result is final; the two fallbacks share a copy in which "\n" has become "\r\n".
 */
#include "platform/CommandLineText.h"

#include "platform/ExecutableFolder.h"
#include "platform/windows/THandle.h"
#include "platform/windows/WindowsText.h"

#include <string>

#include <windows.h>

namespace dodediz {

namespace {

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
        bool written = false;
        {
            // Opens the attached console by name, as the standard handle was unusable; the inner
            // scope closes it before FreeConsole detaches.
            const THandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
            written = console.IsOpen() && WriteWhole(console.Get(), lines);
        }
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
