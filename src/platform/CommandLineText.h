#pragma once

#include <string_view>

namespace dodediz {

// Text a program prints when used from a command line (its --help,
// --version, a wrong usage), written whole to its standard output or, with
// `toError`, its standard error. On Windows the window is a program of the
// GUI subsystem, started without a console: the text goes to the output it
// was given (redirected), else to the console of the program that started
// it (cmd.exe, PowerShell), else into a message box captioned with the
// program's name. Returns whether all of it was written or shown.
bool WriteCommandLineText(std::string_view text, bool toError);

} // namespace dodediz
