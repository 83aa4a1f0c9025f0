/*
 * Turns one command line into output and an exit code. Run answers the top-level options first,
 * then looks the first word up in the command table and hands the remaining words to that command
 * unless they ask for help. A command reports failure by its return code or by throwing, and the
 * exceptions caught in Run become messages on err. Success also depends on out having been flushed
 * without error.
 */
#include "TJobTool.h"

#include "CommandTable.h"
#include "EUsageError.h"
#include "JobCommand.h"

#include "base/EDodedizError.h"

#include "DodedizVersion.h"

#include <algorithm>
#include <exception>
#include <ostream>

namespace dodediz::jobcli {

namespace {

constexpr const char* Program = "dodediz-job";

std::string MainHelp()
{
    std::string text = "Usage: dodediz-job COMMAND ARGUMENTS...\n"
                       "       dodediz-job COMMAND --help\n"
                       "       dodediz-job --help | --version\n"
                       "\n"
                       "Reads, fills and checks Dodediz jobs (.vjb files) without the window, on the\n"
                       "same job code as the window.\n"
                       "\n"
                       "Commands:\n";
    for (const TJobCommand* command : JobCommands()) {
        std::string name = command->Name;
        // Pads the name so that the summaries line up: a name of 4 letters is filled to 10, while
        // one of 9 becomes 11, which keeps at least two spaces before its summary.
        name.resize(std::max<std::size_t>(name.size() + 2, 10), ' ');
        text += "  " + name + command->Summary + "\n";
    }
    text += "\n"
            "Exit status:\n"
            "  0  done\n"
            "  1  the work failed: the reason is on standard error\n"
            "  2  wrong usage\n";
    return text;
}

std::string UsageLine(const TJobCommand& command)
{
    return std::string("usage: ") + Program + " " + command.Name + " " + command.Synopsis + "\n";
}

std::string CommandHelp(const TJobCommand& command)
{
    return std::string("Usage: ") + Program + " " + command.Name + " " + command.Synopsis + "\n" + "       " + Program
        + " " + command.Name + " --help\n\n" + command.Summary + ".\n\n" + command.Help;
}

// The answer to --help or --version; a failed write (a full disk) fails.
int PrintOut(std::ostream& out, const std::string& text)
{
    // Flushed before the test, since a buffered write may fail only when the bytes leave the
    // buffer.
    out << text << std::flush;
    return out ? ExitDone : ExitFailed;
}

bool AsksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        // After "--" the words are names, so a "--help" there is left to the command.
        if (arg == "--")
            return false;
        if (arg == "--help")
            return true;
    }
    return false;
}

} // namespace

int TJobTool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() == 1 && args[0] == "--help")
        return PrintOut(out, MainHelp());
    if (args.size() == 1 && args[0] == "--version")
        return PrintOut(out, std::string(Program) + " " + ProgramVersion + "\n");
    if (args.empty()) {
        err << "usage: " << Program << " COMMAND ARGUMENTS... (" << Program << " --help lists the commands)"
            << std::endl;
        return ExitUsage;
    }
    const TJobCommand* command = FindJobCommand(args[0]);
    if (!command) {
        err << Program << ": unknown command \"" << args[0] << "\" (" << Program << " --help lists the commands)"
            << std::endl;
        return ExitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Asked before the command runs, so that help is given even beside arguments the command would
    // reject.
    if (AsksForHelp(rest))
        return PrintOut(out, CommandHelp(*command));

    int code = ExitFailed;
    try {
        TCommandOutput output { out, err };
        code = command->Run(rest, output);
    } catch (const EUsageError& error) {
        err << Program << " " << command->Name << ": " << error.what() << "\n" << UsageLine(*command) << std::flush;
        return ExitUsage;
    } catch (const EDodedizError& error) {
        err << Program << ": " << error.Message() << std::endl;
        return ExitFailed;
    } catch (const std::exception& error) {
        err << Program << ": " << error.what() << std::endl;
        return ExitFailed;
    }
    out.flush();
    // A command that reported success still fails here when its output was lost; its own code is
    // returned only while out is good.
    if (!out) {
        err << Program << ": cannot write to standard output" << std::endl;
        return ExitFailed;
    }
    return code;
}

} // namespace dodediz::jobcli
