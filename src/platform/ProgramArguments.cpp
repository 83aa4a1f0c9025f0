/*
 * Splits the system's UTF-16 command line on Windows, and falls back to argv when that fails;
 * other systems take argv directly.
 */
#include "platform/ProgramArguments.h"

#ifdef _WIN32
#include "platform/WindowsText.h"

#include <windows.h>

#include <shellapi.h>
#endif

namespace dodediz {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i)
            args.push_back(Utf8FromWide(wide[i]));
        // CommandLineToArgvW returns a block the caller must free with LocalFree.
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace dodediz
