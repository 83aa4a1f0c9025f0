#include "TBatchRunner.h"

#include "TLinePool.h"

#include "base/AsciiText.h"
#include "base/PrintableText.h"
#include "platform/ExecutableFolder.h"
#include "platform/FileAccess.h"
#include "platform/posix/TChildEnvironment.h"
#include "platform/posix/TSpawnSignals.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dodediz::batch {

namespace {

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

// A program of the name the batch lines call the encryption tool by
// (Dodediz.exe, or dodediz, in any letter case) is taken for the tool, as
// the shell's command interpreter would take a copy in the working folder.
bool IsEncryptionTool(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    return SameIgnoringAsciiCase(name, "dodediz") || SameIgnoringAsciiCase(name, "dodediz.exe");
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
    struct stat st { };
    if (FOptions.Tool && !FOptions.ToolFile.empty() && stat(FOptions.ToolFile.c_str(), &st) == 0
        && S_ISREG(st.st_mode)) {
        FHaveTool = true;
        FToolDevice = st.st_dev;
        FToolInode = st.st_ino;
    }
    const int jobs = std::max(FOptions.Jobs, 1);
    // Enough lines under way to keep every thread busy while an earlier,
    // slower line holds up the report of later ones.
    const auto linesInFlight = static_cast<std::size_t>(jobs) * 8;
    TLineSchedule::IReporter& reporter = *this;
    FSchedule = std::make_unique<TLineSchedule>(linesInFlight, FOptions.ByteBudget, reporter);
    FPool = std::make_unique<TLinePool>(jobs);
}

TBatchRunner::~TBatchRunner() = default;

int TBatchRunner::RunFile(const std::string& batchName)
{
    std::string text;
    try {
        text = ReadWholeFile(batchName);
    } catch (const EFileError& error) {
        FErrors << "dodediz-bat: cannot read batch file \"" << PrintableText(batchName) << "\": " << error.Reason()
                << std::endl;
        return ExitUnreadable;
    } catch (const std::bad_alloc&) {
        FErrors << "dodediz-bat: cannot read batch file: out of memory" << std::endl;
        return ExitUnreadable;
    }
    return RunText(batchName, text);
}

std::string TBatchRunner::Report(const std::string& batchName, int lineNumber) const
{
    return "dodediz-bat: " + PrintableText(batchName) + ", line " + std::to_string(lineNumber) + ": ";
}

int TBatchRunner::RunText(const std::string& batchName, std::string_view text)
{
    FExitCode = 0;
    FFinished = 0;
    ForEachBatchLine(text, [this, &batchName](int number, std::string_view line) {
        try {
            RunLine(batchName, number, line);
        } catch (const std::bad_alloc&) {
            NotRun(batchName, number, "out of memory");
        } catch (const std::exception& error) {
            NotRun(batchName, number, error.what());
        }
    });
    FSchedule->WaitForAll();
    return FExitCode;
}

void TBatchRunner::NotRun(const std::string& batchName, int number, const char* reason) noexcept
{
    try {
        FSchedule->AddFinished(ExitCannotRun, Report(batchName, number) + "the line was not run: " + reason + "\n");
    } catch (...) {
        // Not even the message fits: it is written once the lines before
        // it are out, in its place.
        FSchedule->WaitForAll();
        FErrors << "dodediz-bat: a line was not run: out of memory" << std::endl;
        FExitCode = ExitCannotRun;
        ++FFinished;
        if (FOptions.Progress)
            FOptions.Progress->LinesFinished(FFinished);
    }
}

void TBatchRunner::RunLine(const std::string& batchName, int number, std::string_view text)
{
    // A line over the budget runs alone anyway: its copy is made only once
    // the lines before it have let go of theirs.
    if (text.size() > FOptions.ByteBudget)
        FSchedule->WaitForAll();
    auto args = SplitBatchLine(text);
    if (args.empty())
        return;
    const std::string& name = args.front();

    // An argument cannot carry a NUL byte to a program; cutting it there
    // would hand the program other values than the line holds.
    if (std::any_of(args.begin(), args.end(), [](const auto& arg) { return arg.find('\0') != std::string::npos; })) {
        FSchedule->AddFinished(ExitCannotRun,
            Report(batchName, number) + "the command \"" + PrintableText(name)
                + "\" was not run: the line holds a NUL byte\n");
        return;
    }
    // On Windows a batch file named as a command replaces the running one;
    // our batch files never do that, so it is refused rather than guessed.
    if (EndsWithIgnoringAsciiCase(name, ".bat") || EndsWithIgnoringAsciiCase(name, ".cmd")) {
        FSchedule->AddFinished(ExitCannotRun,
            Report(batchName, number) + "the command \"" + PrintableText(name)
                + "\" was not run: starting another batch file is not supported\n");
        return;
    }
    // An earlier line's page may be, or may have replaced, the program.
    FSchedule->WaitBeforeLookup(name);
    auto program = FLookup.FindProgram(name);
    if (program.Path.empty()) {
        FSchedule->AddFinished(
            ExitNotFound, Report(batchName, number) + "command not found: \"" + PrintableText(name) + "\"\n");
        return;
    }
    if (FHaveTool && program.Device == FToolDevice && program.Inode == FToolInode) {
        Start(FSchedule->Admit(std::move(args)));
        FSchedule->ReportFinished();
        return;
    }
    // Any other program may touch any file: it runs alone.
    FSchedule->WaitForAll();
    const int exitCode = RunProgram(batchName, number, program.Path, args);
    FSchedule->AddFinished(exitCode, "");
}

void TBatchRunner::Start(TLineSchedule::TLine& line)
{
    try {
        FPool->Submit([this, &line]() noexcept { RunTool(line); });
    } catch (...) {
        FSchedule->Complete(line, 1, {}, true);
    }
}

void TBatchRunner::RunTool(TLineSchedule::TLine& line) noexcept
{
    std::string messages;
    int exitCode = 1;
    bool failed = false;
    try {
        exitCode = FOptions.Tool(line.Args, messages);
    } catch (const std::exception& error) {
        try {
            messages += std::string("dodediz: ") + error.what() + "\n";
        } catch (...) {
            failed = true;
        }
    } catch (...) {
        try {
            messages += "dodediz: the page could not be made\n";
        } catch (...) {
            failed = true;
        }
    }
    FSchedule->Complete(line, exitCode, std::move(messages), failed);
}

void TBatchRunner::Reported(TLineSchedule::TLine& line) noexcept
{
    try {
        FErrors << line.Messages;
        if (line.Failed)
            FErrors << "dodediz-bat: a line was not run: out of memory\n";
    } catch (...) {
        // A stream of the caller's that cannot grow: the text is lost, the
        // count and exit code are not.
    }
    FExitCode = line.ExitCode;
    ++FFinished;
    // Each count follows the output of the line it counts.
    if (FOptions.Progress) {
        Waiting();
        FOptions.Progress->LinesFinished(FFinished);
    }
}

void TBatchRunner::Waiting() noexcept
{
    try {
        FErrors.flush();
    } catch (...) {
    }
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
    // Whatever signals our parent ignored or blocked, the program gets the
    // defaults; the key's passphrase reaches the encryption tool alone.
    const TSpawnSignals signals;
    TChildEnvironment environment(IsEncryptionTool(path));
    pid_t pid = 0;
    FErrors.flush();
    int rc = posix_spawn(&pid, path.c_str(), nullptr, signals.Get(), argv.data(), environment.Block());
    if (rc != 0) {
        FErrors << Report(batchName, lineNumber) << "cannot run \"" << PrintableText(path)
                << "\": " << std::system_category().message(rc) << std::endl;
        return ExitCannotRun;
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // Taken before the message is made: making it may change errno.
        const int error = errno;
        if (error != EINTR) {
            FErrors << Report(batchName, lineNumber) << "lost track of \"" << PrintableText(path)
                    << "\": " << std::system_category().message(error) << std::endl;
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
