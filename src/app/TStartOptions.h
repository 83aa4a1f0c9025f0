#pragma once

#include <iosfwd>

namespace dodediz {

// The window's own command-line options, read before Qt sees the arguments,
// so --version and --help answer without a display. Every other argument is
// left to Qt (-platform, -style and the like).
struct TStartOptions {
    bool ShowVersion = false;
    bool ShowHelp = false;
    // Work in the home folder: the menu entry's choice, as a session may
    // start programs in a folder the user cannot write, such as "/".
    bool StartInHome = false;

    static TStartOptions Read(int argc, const char* const* argv);

    static const char* HelpText();

    // Makes the user's home folder ($HOME, else the one the password
    // database names) the working directory, where the window writes Run.bat
    // and the pages. Returns false, with a warning on `errors`, when that
    // fails; the working directory is then unchanged.
    static bool EnterHomeFolder(std::ostream& errors);
};

} // namespace dodediz
