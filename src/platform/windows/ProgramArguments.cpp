/*
 * Rebuilds the arguments as UTF-8 from the system's UTF-16 command line, since argv may lose
 * characters outside the ANSI code page; argv is only the fallback.
 */
#include "platform/ProgramArguments.h"

#include "platform/windows/WindowsText.h"

#include <windows.h>

#include <shellapi.h>

namespace dodediz {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(Utf8FromWide(wide[i]));
    // The list and its strings are one block, freed by this single call.
    LocalFree(wide);
    return args;
}

} // namespace dodediz
