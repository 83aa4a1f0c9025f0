/*
 * Sorts the command line into a TStartOptions and, on request, moves the process into the home
 * folder or the job's folder. Read only records what it finds; acting on it, the usage error
 * included, is left to the caller. The Enter functions change the working directory of the whole
 * process and turn a failure into a warning and a false result. A relative JobFile counts from the
 * current folder, so EnterJobFolder must run before anything else changes that folder.
 */
#include "app/TStartOptions.h"

#include "base/SystemErrorText.h"
#include "base/WorkingFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace dodediz {

namespace {

// Qt's options, as Qt reads them with one dash or two; the first ones are
// followed by a value, unless it is joined on with '='.
constexpr std::string_view QtValueOptions[]
    = { "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowtitle",
          "title", "qwindowicon", "icon", "session", "display", "name", "style", "stylesheet", "qmljsdebugger" };
constexpr std::string_view QtFlagOptions[] = { "reverse", "widgetcount", "nograb", "dograb", "sync", "testability" };

bool IsOneOf(std::string_view name, std::span<const std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Goes on after an error, so "--bogus --help" sets both UsageError and ShowHelp, and the caller
// decides which one wins.
TStartOptions TStartOptions::Read(int argc, const char* const* argv)
{
    TStartOptions options;
    auto wrong = [&options](std::string text) {
        // The first error is kept; later ones are dropped.
        if (options.UsageError.empty())
            options.UsageError = std::move(text);
    };
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The size test also guards arg[0] against an empty argument. A lone "-" is too short for
        // an option and is taken as a file name, as is everything after "--".
        if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty())
                wrong("an empty job file name");
            else if (options.JobFile.empty())
                options.JobFile = arg;
            else
                wrong("more than one job file");
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--version") {
            options.ShowVersion = true;
        } else if (arg == "--help") {
            options.ShowHelp = true;
        } else if (arg == "--start-in-home") {
            options.StartInHome = true;
        } else {
            std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
            const bool joined = name.find('=') != std::string_view::npos;
            // Without '=' the search gives npos and substr keeps the whole name. "--style=fusion"
            // leaves "style" with its value joined, so the next argument is not skipped.
            name = name.substr(0, name.find('='));
            if (IsOneOf(name, QtValueOptions)) {
                // In "-style fusion" this keeps "fusion" from being taken for the job file. When
                // the value is absent at the end, the extra step simply ends the loop.
                if (!joined)
                    ++i; // its value
            } else if (!IsOneOf(name, QtFlagOptions) || joined) {
                // Reached by unknown names and also by a flag given a value, such as "--sync=1".
                wrong("unknown option '" + std::string(arg) + "'");
            }
        }
    }
    return options;
}

const char* TStartOptions::UsageLine()
{
    return "usage: dodediz-gui [--start-in-home] [Qt options] [JOB.vjb]";
}

const char* TStartOptions::HelpText()
{
    return "Usage: dodediz-gui [--start-in-home] [Qt options] [JOB.vjb]\n"
           "       dodediz-gui --help | --version\n"
           "\n"
           "Opens the Dodediz window: keep a job (PayPal settings and products), save it\n"
           "as a .vjb file, and generate encrypted PayPal \"Buy Now\" pages. Run.bat,\n"
           "its output Run.log and the pages are written into the working directory,\n"
           "and the PayPal files my-pubcert.pem, my-prvkey.pem and paypal_cert_pem.txt\n"
           "are read from it.\n"
           "\n"
           "  JOB.vjb          load this job as Load Job does, and work in its folder\n"
           "                   (where the key and the certificates are kept)\n"
           "\n"
           "Options:\n"
           "  --start-in-home  work in the home folder instead of the current one (the\n"
           "                   menu entry starts the window so); with a JOB.vjb, the\n"
           "                   job's folder is the working directory instead\n"
           "  --               ends the options: a job file's name may then start with '-'\n"
           "\n"
           "Environment:\n"
           "  DODEDIZ_KEY_PASSPHRASE  the passphrase of an encrypted my-prvkey.pem\n"
           "  DODEDIZ_SANDBOX         1: the pages post to PayPal's sandbox site\n"
           "  HOME                    the home folder for --start-in-home\n";
}

namespace {

// The home folder of the user we run as, from the user database; empty when
// none is known.
std::string HomeOfUser()
{
#ifdef _WIN32
    // The user's profile folder.
    const char* profile = std::getenv("USERPROFILE");
    // A std::string must not be built from a null pointer, which getenv returns for an unset
    // variable.
    return profile ? std::string(profile) : std::string();
#else
    // The strings that entry points to live in this buffer, so the folder has to be copied into
    // the result before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry is no error for getpwuid_r: it returns 0 and leaves found null,
    // hence the separate tests.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
#endif
}

} // namespace

bool TStartOptions::EnterHomeFolder(std::ostream& errors)
{
    std::string home;
    // A HOME that is set but empty counts as unset, and only then is the user database asked.
    if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
    } else if (std::string entry = HomeOfUser(); !entry.empty()) {
        home = std::move(entry);
    } else {
        errors << "dodediz-gui: warning: no home folder is known; staying in the current folder" << std::endl;
        return false;
    }
    if (const int error = ChangeWorkingFolder(home); error != 0) {
        errors << "dodediz-gui: warning: cannot work in the home folder \"" << home << "\": " << SystemErrorText(error)
               << "; staying in the current folder" << std::endl;
        return false;
    }
    return true;
}

bool TStartOptions::EnterJobFolder(std::ostream& errors)
{
    // "jobs/a.vjb" enters "jobs" and leaves "a.vjb". A bare name, or no job at all, has no slash
    // and succeeds without a move.
    const std::size_t slash = JobFile.rfind('/');
    // A name ending in '/' names no file: loading it says so.
    if (slash == std::string::npos || slash + 1 == JobFile.size())
        return true;
    // For "/a.vjb" the slash is at 0 and the part before it is empty, so the root is named
    // explicitly.
    const std::string folder = slash == 0 ? std::string("/") : JobFile.substr(0, slash);
    if (const int error = ChangeWorkingFolder(folder); error != 0) {
        errors << "dodediz-gui: warning: cannot work in the job's folder \"" << folder
               << "\": " << std::generic_category().message(error) << "; staying in the current folder" << std::endl;
        return false;
    }
    // Shortened only after the move succeeded: on failure the full name must still be valid from
    // the old folder.
    JobFile.erase(0, slash + 1);
    return true;
}

} // namespace dodediz
