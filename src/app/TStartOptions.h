#pragma once

#include <iosfwd>
#include <string>

namespace dodediz {

// The window's own command-line options, read before Qt sees the arguments,
// so --version, --help and a wrong usage answer without a display. Qt's own
// options (-platform, -style and the like, with one dash or two) are left to
// Qt; any other option, or a second file, is a wrong usage.
struct TStartOptions {
    bool ShowVersion = false;
    bool ShowHelp = false;
    // Work in the home folder: the menu entry's choice, as a session may
    // start programs in a folder the user cannot write, such as "/".
    bool StartInHome = false;
    // The job to open, as given; empty when none was.
    std::string JobFile;
    // What was wrong with the arguments ("unknown option '--bogus'"), empty
    // when they were right.
    std::string UsageError;

    static TStartOptions Read(int argc, const char* const* argv);

    static const char* HelpText();
    // The one line printed on a wrong usage.
    static const char* UsageLine();

    // Makes the user's home folder ($HOME, else the one the password
    // database names) the working directory, where the window writes Run.bat
    // and the pages. Returns false, with a warning on `errors`, when that
    // fails; the working directory is then unchanged.
    static bool EnterHomeFolder(std::ostream& errors);

    // Makes the job file's folder the working directory, where the seller
    // keeps the key and the pages go, and leaves JobFile naming the file from
    // there. Returns false, with a warning on `errors`, when the folder
    // cannot be entered; then nothing changes and loading the file tells
    // what is wrong with it.
    bool EnterJobFolder(std::ostream& errors);
};

} // namespace dodediz
