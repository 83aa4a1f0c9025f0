#pragma once

#include "BatchLine.h"
#include "TProgramLookup.h"

#include "platform/BatchProgress.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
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
// tool as a program, one after the other:
// - their error output appears line by line in the order of the lines,
//   the exit code of the batch is that of its last line;
// - two lines whose file names (the keys, certificates and page) share a
//   last part, ignoring ASCII case, and where one of them writes, run one
//   after the other in their order;
// - a line that starts any other program waits until every earlier line
//   has finished, and no later line starts before it ends;
// - at most a few lines per thread are under way at a time, so a batch of
//   any length needs no more memory than its own text and a small window.
//
// Progress (DODEDIZ_PROGRESS_FD, platform/BatchProgress.h): each time the
// count of finished lines grows, counting a line only when every line
// before it has finished too and counting only lines that name a command
// (blank lines do not count), the error output of those lines is written
// first and then a record with the new count, so the window can tell which
// output belongs to which line.
class TBatchRunner {
public:
    // Exit codes of our own, beside those of the programs (0 to 255).
    static constexpr int ExitUnreadable = 1; // the batch file cannot be read
    static constexpr int ExitUsage = 2; // no batch file named
    // A command that cannot be run. The Windows interpreter's 9009 does not
    // fit in an exit code here; these are the usual POSIX values.
    static constexpr int ExitCannotRun = 126; // found, but it could not be started
    static constexpr int ExitNotFound = 127; // no program of that name

    TBatchRunner(TProgramLookup lookup, std::ostream& errors, TBatchOptions options = {});
    ~TBatchRunner();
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
    // One line under way or finished but not yet reported.
    struct TLineRun {
        std::vector<std::string> Args;
        std::string Messages;
        int ExitCode = 0;
        bool Done = false;
        std::string Writes; // the folded last part of the page's name; empty: none
        std::vector<std::string> Reads;
    };

    void RunLine(const std::string& batchName, int number, std::string_view text);
    std::string Report(const std::string& batchName, int lineNumber) const;
    int RunProgram(
        const std::string& batchName, int lineNumber, const std::string& path, const std::vector<std::string>& args);
    void StartInProcess(std::unique_ptr<TLineRun> line);
    bool ConflictsWithRunning(const TLineRun& line) const; // FMutex held
    void WaitForAll();
    // Until fewer lines than the window are under way and, for `line`, none
    // of them touches its files.
    void WaitForRoom(std::unique_lock<std::mutex>& lock, const TLineRun* line);
    void WaitForALine(std::unique_lock<std::mutex>& lock); // until one more line is done
    void ReportFinished(); // reports the finished lines at the front, in order
    void Finish(int exitCode, const std::string& messages);
    void FlushErrors();

    TProgramLookup FLookup;
    std::ostream& FErrors;
    TBatchOptions FOptions;
    bool FHaveTool = false;
    dev_t FToolDevice = 0;
    ino_t FToolInode = 0;
    std::size_t FWindow = 1;

    std::mutex FMutex;
    std::condition_variable FLineDone;
    std::deque<std::unique_ptr<TLineRun>> FRunning; // in line order
    long long FLinesDone = 0; // lines the threads finished
    std::string FErrorText; // reported lines' messages not yet written
    int FExitCode = 0;
    long long FFinished = 0;
    std::unique_ptr<TLinePool> FPool; // last: its threads stop before the rest goes
};

} // namespace dodediz::batch
