#include "TBatchRunner.h"

#include "TLinePool.h"

#include "base/AsciiText.h"
#include "platform/ExecutableFolder.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dodediz::batch {

namespace {

// Names in messages come from the batch file: control characters are shown
// as \xHH so that they cannot upset the terminal.
std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out.append(hex);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// What decides whether two lines touch the same file: the last part of
// its name, ignoring ASCII case. Coarser than the file itself (two
// folders may hold the same name), never finer.
std::string FileKey(const std::string& name)
{
    std::string last = name;
    std::replace(last.begin(), last.end(), '\\', '/');
    last = last.substr(last.rfind('/') + 1);
    return FoldedAsciiCase(last);
}

int JobsFromEnvironment()
{
    const char* text = std::getenv("DODEDIZ_JOBS");
    if (text && *text) {
        char* end = nullptr;
        long jobs = std::strtol(text, &end, 10);
        if (*end == '\0' && jobs >= 1)
            return static_cast<int>(std::min(jobs, 256L));
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 256U));
}

} // namespace

TBatchOptions TBatchOptions::FromEnvironment(TInProcessTool tool)
{
    TBatchOptions options;
    options.Jobs = JobsFromEnvironment();
    options.Progress = TProgressWriter::FromEnvironment();
    std::string own = ExecutableFolder();
    if (!own.empty() && tool) {
        options.ToolFile = own + (own.back() == '/' ? "" : "/") + "dodediz";
        options.Tool = std::move(tool);
    }
    return options;
}

TBatchRunner::TBatchRunner(TProgramLookup lookup, std::ostream& errors, TBatchOptions options)
    : FLookup(std::move(lookup))
    , FErrors(errors)
    , FOptions(std::move(options))
{
    struct stat st;
    if (FOptions.Tool && !FOptions.ToolFile.empty() && stat(FOptions.ToolFile.c_str(), &st) == 0
        && S_ISREG(st.st_mode)) {
        FHaveTool = true;
        FToolDevice = st.st_dev;
        FToolInode = st.st_ino;
    }
    int jobs = std::max(FOptions.Jobs, 1);
    // Enough lines under way to keep every thread busy while an earlier,
    // slower line holds up the report of later ones.
    FWindow = static_cast<std::size_t>(jobs) * 8;
    FPool = std::make_unique<TLinePool>(jobs);
}

TBatchRunner::~TBatchRunner() = default;

int TBatchRunner::RunFile(const std::string& batchName)
{
    std::string text;
    try {
        text = ReadWholeFile(batchName);
    } catch (const EFileError& error) {
        FErrors << "dodediz-bat: cannot read batch file \"" << Printable(batchName) << "\": " << error.Reason()
                << std::endl;
        return ExitUnreadable;
    }
    return RunText(batchName, text);
}

std::string TBatchRunner::Report(const std::string& batchName, int lineNumber) const
{
    return "dodediz-bat: " + Printable(batchName) + ", line " + std::to_string(lineNumber) + ": ";
}

int TBatchRunner::RunText(const std::string& batchName, std::string_view text)
{
    FExitCode = 0;
    FFinished = 0;
    ForEachBatchLine(text, [this, &batchName](int number, std::string_view line) { RunLine(batchName, number, line); });
    WaitForAll();
    return FExitCode;
}

void TBatchRunner::RunLine(const std::string& batchName, int number, std::string_view text)
{
    auto args = SplitBatchLine(text);
    if (args.empty())
        return;
    const std::string& name = args.front();

    // An argument cannot carry a NUL byte to a program; cutting it there
    // would hand the program other values than the line holds.
    if (std::any_of(args.begin(), args.end(), [](const auto& arg) { return arg.find('\0') != std::string::npos; })) {
        Finish(ExitCannotRun,
            Report(batchName, number) + "the command \"" + Printable(name)
                + "\" was not run: the line holds a NUL byte\n");
        return;
    }
    // On Windows a batch file named as a command replaces the running one;
    // our batch files never do that, so it is refused rather than guessed.
    if (EndsWithIgnoringAsciiCase(name, ".bat") || EndsWithIgnoringAsciiCase(name, ".cmd")) {
        Finish(ExitCannotRun,
            Report(batchName, number) + "the command \"" + Printable(name)
                + "\" was not run: starting another batch file is not supported\n");
        return;
    }
    auto program = FLookup.FindProgram(name);
    if (program.Path.empty()) {
        Finish(ExitNotFound, Report(batchName, number) + "command not found: \"" + Printable(name) + "\"\n");
        return;
    }
    if (FHaveTool && program.Device == FToolDevice && program.Inode == FToolInode) {
        auto run = std::make_unique<TLineRun>();
        if (args.size() == 6) {
            run->Reads = { FileKey(args[1]), FileKey(args[2]), FileKey(args[3]) };
            run->Writes = FileKey(args[5]);
        }
        run->Args = std::move(args);
        StartInProcess(std::move(run));
        return;
    }
    // Any other program may touch any file: it runs alone.
    WaitForAll();
    int exitCode = RunProgram(batchName, number, program.Path, args);
    Finish(exitCode, "");
}

void TBatchRunner::Finish(int exitCode, const std::string& messages)
{
    auto run = std::make_unique<TLineRun>();
    run->ExitCode = exitCode;
    run->Messages = messages;
    run->Done = true;
    {
        std::unique_lock lock(FMutex);
        // Behind a slow line, a long run of such lines must not pile up.
        WaitForRoom(lock, nullptr);
        FRunning.push_back(std::move(run));
    }
    ReportFinished();
}

void TBatchRunner::WaitForRoom(std::unique_lock<std::mutex>& lock, const TLineRun* line)
{
    for (;;) {
        if (FRunning.size() < FWindow && (!line || !ConflictsWithRunning(*line)))
            return;
        // Finished lines at the front make room once reported.
        if (!FRunning.empty() && FRunning.front()->Done) {
            lock.unlock();
            ReportFinished();
            lock.lock();
            continue;
        }
        WaitForALine(lock);
    }
}

bool TBatchRunner::ConflictsWithRunning(const TLineRun& line) const
{
    auto has = [](const std::vector<std::string>& keys, const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    for (const auto& other : FRunning) {
        if (other->Done)
            continue;
        if (!line.Writes.empty() && (line.Writes == other->Writes || has(other->Reads, line.Writes)))
            return true;
        if (!other->Writes.empty() && has(line.Reads, other->Writes))
            return true;
    }
    return false;
}

void TBatchRunner::StartInProcess(std::unique_ptr<TLineRun> line)
{
    TLineRun* run = line.get();
    {
        std::unique_lock lock(FMutex);
        WaitForRoom(lock, run);
        FRunning.push_back(std::move(line));
    }
    FPool->Submit([this, run] {
        std::string messages;
        int exitCode = 1;
        try {
            exitCode = FOptions.Tool(run->Args, messages);
        } catch (const std::exception& error) {
            messages += std::string("dodediz: ") + error.what() + "\n";
        } catch (...) {
            messages += "dodediz: the page could not be made\n";
        }
        {
            std::lock_guard lock(FMutex);
            run->Messages = std::move(messages);
            run->ExitCode = exitCode;
            run->Done = true;
            ++FLinesDone;
        }
        FLineDone.notify_all();
    });
    ReportFinished();
}

void TBatchRunner::WaitForAll()
{
    std::unique_lock lock(FMutex);
    while (!FRunning.empty()) {
        if (FRunning.front()->Done) {
            lock.unlock();
            ReportFinished();
            lock.lock();
            continue;
        }
        WaitForALine(lock);
    }
    lock.unlock();
    FlushErrors();
}

void TBatchRunner::WaitForALine(std::unique_lock<std::mutex>& lock)
{
    // What was reported so far is written before the run waits.
    long long seen = FLinesDone;
    lock.unlock();
    FlushErrors();
    lock.lock();
    FLineDone.wait(lock, [this, seen] { return FLinesDone != seen; });
}

void TBatchRunner::ReportFinished()
{
    for (;;) {
        std::unique_ptr<TLineRun> run;
        {
            std::lock_guard lock(FMutex);
            if (FRunning.empty() || !FRunning.front()->Done)
                break;
            run = std::move(FRunning.front());
            FRunning.pop_front();
        }
        FErrorText += run->Messages;
        FExitCode = run->ExitCode;
        ++FFinished;
        // Each count follows the output of the line it counts.
        if (FOptions.Progress) {
            FlushErrors();
            FOptions.Progress->LinesFinished(FFinished);
        }
    }
    // Otherwise written in pieces of some size, and whenever the run waits.
    if (FErrorText.size() >= 16384)
        FlushErrors();
}

void TBatchRunner::FlushErrors()
{
    if (FErrorText.empty())
        return;
    FErrors << FErrorText << std::flush;
    FErrorText.clear();
}

int TBatchRunner::RunProgram(
    const std::string& batchName, int lineNumber, const std::string& path, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // posix_spawn, not posix_spawnp: the path is already resolved, and a
    // file that the kernel cannot execute fails here instead of being
    // handed to /bin/sh.
    pid_t pid = 0;
    FErrors.flush();
    int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        FErrors << Report(batchName, lineNumber) << "cannot run \"" << Printable(path) << "\": " << std::strerror(rc)
                << std::endl;
        return ExitCannotRun;
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            FErrors << Report(batchName, lineNumber) << "lost track of \"" << Printable(path)
                    << "\": " << std::strerror(errno) << std::endl;
            return ExitCannotRun;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return ExitCannotRun;
}

} // namespace dodediz::batch
