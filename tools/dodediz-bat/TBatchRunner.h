#pragma once

#include "BatchLine.h"
#include "TLineSchedule.h"
#include "TProgramLookup.h"

#include "platform/posix/BatchProgress.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace dodediz::batch {

class TLinePool;

// Our encryption tool run inside the interpreter: the line's arguments (the
// program name first) in, the tool's error output appended to `messages`,
// its exit code out. Called from several threads at once; must not throw.
using TInProcessTool = std::function<int(const std::vector<std::string>& args, std::string& messages)>;

struct TBatchOptions {
    // Lines of our own tool run side by side on this many threads.
    int Jobs = 1;
    // The arguments of the lines under way together stay within this many
    // bytes; a longer line runs alone.
    std::size_t ByteBudget = DefaultByteBudget;
    static constexpr std::size_t DefaultByteBudget = std::size_t(16) << 20;
    // The file of our encryption tool (empty: none). A line whose program
    // the lookup finds to be this very file (same device and inode, by
    // whatever name) runs through `Tool` inside the interpreter.
    std::string ToolFile;
    TInProcessTool Tool;
    // Where the count of finished lines goes (none: nowhere).
    std::optional<TProgressWriter> Progress;

    // The interpreter's own settings: DODEDIZ_JOBS (a number of threads;
    // default the number of cores), DODEDIZ_PROGRESS_FD (TProgressWriter),
    // and the tool "dodediz" beside the interpreter, run through `tool`.
    static TBatchOptions FromEnvironment(TInProcessTool tool);
};

// Runs the lines of a batch file. Each line starts its program directly
// with an argument vector: no line is ever handed to a shell, so '$(...)',
// '`', ';', '&', '|', '>' and the like reach the program as plain text. The
// programs inherit our standard input, output and error. Nothing is
// echoed: standard output carries only what the programs write, and
// standard error our messages and theirs.
// Every line is a program call: there are no built-in commands (echo, rem,
// set, call, goto), no '@' prefix, no redirection and no chaining with '&',
// as the batch files we write hold none of them.
//
// Lines that run our own encryption tool (TBatchOptions::ToolFile) run
// inside the interpreter, several at once, with the key files read once
// for the batch; everything else about them is as if each line ran the
// tool as a program, one after the other (TLineSchedule):
// - their error output appears line by line in the order of the lines,
//   the exit code of the batch is that of its last line;
// - two lines where one writes a file that the other reads or writes (the
//   same file by any name: TLineFiles) run one after the other in their
//   order;
// - a line whose program could be an earlier line's page waits for that
//   line before its program is looked up;
// - a line that starts any other program waits until every earlier line
//   has finished, and no later line starts before it ends;
// - at most a few lines per thread are under way at a time, and their
//   arguments stay within a byte budget (a longer line runs alone).
// Nothing ends the batch early: a line that runs out of memory, or a
// thread that cannot be started, gives an error line or fewer threads.
//
// Progress (DODEDIZ_PROGRESS_FD, platform/posix/BatchProgress.h): each time the
// count of finished lines grows, counting a line only when every line
// before it has finished too and counting only lines that name a command
// (blank lines do not count), the error output of those lines is written
// first and then a record with the new count, so the window can tell which
// output belongs to which line.
class TBatchRunner : private TLineSchedule::IReporter {
public:
    // Exit codes of our own, beside those of the programs (0 to 255).
    static constexpr int ExitUnreadable = 1; // the batch file cannot be read
    static constexpr int ExitUsage = 2; // no batch file named
    // A command that cannot be run. The Windows interpreter's 9009 does not
    // fit in an exit code here; these are the usual POSIX values.
    static constexpr int ExitCannotRun = 126; // found, but it could not be started
    static constexpr int ExitNotFound = 127; // no program of that name

    TBatchRunner(TProgramLookup lookup, std::ostream& errors, TBatchOptions options = {});
    ~TBatchRunner() override;
    TBatchRunner(const TBatchRunner&) = delete;
    TBatchRunner& operator=(const TBatchRunner&) = delete;

    // Reads the whole batch file first, so that the run is not disturbed by
    // someone rewriting the file meanwhile, then runs it. Returns the exit
    // code of the last command (0 when there is none), ExitUnreadable when
    // the file cannot be read.
    int RunFile(const std::string& batchName);

    // Runs the lines of `text`; `batchName` is only used in messages.
    int RunText(const std::string& batchName, std::string_view text);

private:
    void Reported(TLineSchedule::TLine& line) noexcept override;
    void Waiting() noexcept override;

    void RunLine(const std::string& batchName, int number, std::string_view text);
    void NotRun(const std::string& batchName, int number, const char* reason) noexcept;
    void Start(TLineSchedule::TLine& line);
    void RunTool(TLineSchedule::TLine& line) noexcept;
    std::string Report(const std::string& batchName, int lineNumber) const;
    int RunProgram(
        const std::string& batchName, int lineNumber, const std::string& path, const std::vector<std::string>& args);

    TProgramLookup FLookup;
    std::ostream& FErrors;
    TBatchOptions FOptions;
    bool FHaveTool = false;
    dev_t FToolDevice = 0;
    ino_t FToolInode = 0;

    int FExitCode = 0;
    long long FFinished = 0;
    std::unique_ptr<TLineSchedule> FSchedule;
    std::unique_ptr<TLinePool> FPool; // last: its threads stop before the rest goes
};

} // namespace dodediz::batch
