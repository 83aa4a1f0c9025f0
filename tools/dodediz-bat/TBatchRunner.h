#pragma once

#include "BatchLine.h"
#include "TProgramLookup.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace dodediz::batch {

// Runs the lines of a batch file one after the other. Each line starts its
// program directly with an argument vector: no line is ever handed to a
// shell, so '$(...)', '`', ';', '&', '|', '>' and the like reach the
// program as plain text. The programs inherit our standard input, output
// and error. Nothing is echoed: standard output carries only what the
// programs write, and standard error our messages and theirs.
// Every line is a program call: there are no built-in commands (echo, rem,
// set, call, goto), no '@' prefix, no redirection and no chaining with '&',
// as the batch files we write hold none of them.
class TBatchRunner {
public:
    // Exit codes of our own, beside those of the programs (0 to 255).
    static constexpr int ExitUnreadable = 1; // the batch file cannot be read
    static constexpr int ExitUsage = 2; // no batch file named
    // A command that cannot be run. The Windows interpreter's 9009 does not
    // fit in an exit code here; these are the usual POSIX values.
    static constexpr int ExitCannotRun = 126; // found, but it could not be started
    static constexpr int ExitNotFound = 127; // no program of that name

    TBatchRunner(TProgramLookup lookup, std::ostream& errors);

    // Reads the whole batch file first, so that the run is not disturbed by
    // someone rewriting the file meanwhile, then runs it. Returns the exit
    // code of the last command (0 when there is none), ExitUnreadable when
    // the file cannot be read.
    int RunFile(const std::string& batchName);

    // Runs the lines of `text`; `batchName` is only used in messages.
    int RunText(const std::string& batchName, std::string_view text);

private:
    int RunCommand(const std::string& batchName, int lineNumber, const std::vector<std::string>& args);
    std::ostream& Report(const std::string& batchName, int lineNumber);

    TProgramLookup FLookup;
    std::ostream& FErrors;
};

} // namespace dodediz::batch
