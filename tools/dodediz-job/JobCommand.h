#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace dodediz::jobcli {

// Exit codes of every subcommand.
enum TExitCode { ExitDone = 0, ExitFailed = 1, ExitUsage = 2 };

// Where a subcommand writes: what it was asked for on Out, errors and
// warnings on Err.
struct TCommandOutput {
    std::ostream& Out;
    std::ostream& Err;
};

// One subcommand of dodediz-job. Run gets the arguments after the
// subcommand's name (--help is answered before it is called). It returns
// its exit code; wrong usage is thrown as EUsageError, a failed piece of
// work as EDodedizError, and either is printed by the dispatcher.
struct TJobCommand {
    const char* Name;
    const char* Synopsis; // the arguments, as the usage line shows them
    const char* Summary; // one line for dodediz-job --help
    const char* Help; // the rest of "dodediz-job NAME --help"
    int (*Run)(const std::vector<std::string>& args, TCommandOutput& output);
};

// The subcommands, each defined in its own file.
extern const TJobCommand ShowCommand;
extern const TJobCommand ImportCommand;
extern const TJobCommand ExportCommand;
extern const TJobCommand CheckCommand;
extern const TJobCommand GenerateCommand;
extern const TJobCommand LinksCommand;
extern const TJobCommand CatalogueCommand;
extern const TJobCommand LoginCommand;
extern const TJobCommand LogoutCommand;
extern const TJobCommand SetCommand;

} // namespace dodediz::jobcli
