#include "TBatchRunner.h"

#include "platform/FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include <spawn.h>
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

bool EndsWithIgnoringAsciiCase(const std::string& text, const char* suffix)
{
    std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

} // namespace

TBatchRunner::TBatchRunner(TProgramLookup lookup, std::ostream& errors)
    : FLookup(std::move(lookup))
    , FErrors(errors)
{
}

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

int TBatchRunner::RunText(const std::string& batchName, std::string_view text)
{
    int exitCode = 0;
    for (const auto& line : ReadBatchLines(text)) {
        auto args = SplitBatchLine(line.Text);
        if (args.empty())
            continue;
        exitCode = RunCommand(batchName, line.Number, args);
    }
    return exitCode;
}

std::ostream& TBatchRunner::Report(const std::string& batchName, int lineNumber)
{
    return FErrors << "dodediz-bat: " << Printable(batchName) << ", line " << lineNumber << ": ";
}

int TBatchRunner::RunCommand(const std::string& batchName, int lineNumber, const std::vector<std::string>& args)
{
    const std::string& name = args.front();

    // An argument cannot carry a NUL byte to a program; cutting it there
    // would hand the program other values than the line holds.
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) {
            Report(batchName, lineNumber)
                << "the command \"" << Printable(name) << "\" was not run: the line holds a NUL byte" << std::endl;
            return ExitCannotRun;
        }
    }

    // On Windows a batch file named as a command replaces the running one;
    // our batch files never do that, so it is refused rather than guessed.
    if (EndsWithIgnoringAsciiCase(name, ".bat") || EndsWithIgnoringAsciiCase(name, ".cmd")) {
        Report(batchName, lineNumber) << "the command \"" << Printable(name)
                                      << "\" was not run: starting another batch file is not supported" << std::endl;
        return ExitCannotRun;
    }

    std::string path = FLookup.Find(name);
    if (path.empty()) {
        Report(batchName, lineNumber) << "command not found: \"" << Printable(name) << "\"" << std::endl;
        return ExitNotFound;
    }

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
        Report(batchName, lineNumber) << "cannot run \"" << Printable(path) << "\": " << std::strerror(rc) << std::endl;
        return ExitCannotRun;
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            Report(batchName, lineNumber)
                << "lost track of \"" << Printable(path) << "\": " << std::strerror(errno) << std::endl;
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
