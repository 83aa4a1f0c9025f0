/*
 * Picks the program's own switches out of the argument list, supplies the help text, and moves the
 * process into the user's home folder on request. Reading only sets flags; acting on them is left
 * to the caller. The folder change affects the whole process, so relative file names opened
 * afterwards resolve there.
 */
#include "app/TStartOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

namespace dodediz {

TStartOptions TStartOptions::Read(int argc, const char* const* argv)
{
    TStartOptions options;
    // Starts at 1 because argv[0] is the program name. Only exact matches count, flags add up, and
    // anything else is passed over without an error.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version")
            options.ShowVersion = true;
        else if (arg == "--help")
            options.ShowHelp = true;
        else if (arg == "--start-in-home")
            options.StartInHome = true;
    }
    return options;
}

const char* TStartOptions::HelpText()
{
    return "Usage: dodediz-gui [--start-in-home] [Qt options]\n"
           "       dodediz-gui --help | --version\n"
           "\n"
           "Opens the Dodediz window: keep a job (PayPal settings and products), save it\n"
           "as a .vjb file, and generate encrypted PayPal \"Buy Now\" pages. Run.bat,\n"
           "its output Run.log and the pages are written into the working directory,\n"
           "and the PayPal files my-pubcert.pem, my-prvkey.pem and paypal_cert_pem.txt\n"
           "are read from it.\n"
           "\n"
           "Options:\n"
           "  --start-in-home  work in the home folder instead of the current one (the\n"
           "                   menu entry starts the window so)\n"
           "\n"
           "Environment:\n"
           "  DODEDIZ_KEY_PASSPHRASE  the passphrase of an encrypted my-prvkey.pem\n"
           "  DODEDIZ_SANDBOX         1: the pages post to PayPal's sandbox site\n"
           "  HOME                    the home folder for --start-in-home\n";
}

bool TStartOptions::EnterHomeFolder(std::ostream& errors)
{
    std::string home;
    // An empty HOME counts as unset, so the password database is asked next.
    if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
    } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
        home = user->pw_dir;
    } else {
        errors << "dodediz-gui: warning: no home folder is known; staying in the current folder" << std::endl;
        return false;
    }
    if (::chdir(home.c_str()) != 0) {
        // errno is copied first, since writing to the stream may change it before strerror reads
        // it.
        const int error = errno;
        errors << "dodediz-gui: warning: cannot work in the home folder \"" << home << "\": " << std::strerror(error)
               << "; staying in the current folder" << std::endl;
        return false;
    }
    return true;
}

} // namespace dodediz
