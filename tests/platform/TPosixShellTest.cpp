/*
 * Starts batch files through TPosixShell with a shell script in place of the interpreter, and
 * checks the argument, working directory and exit code that result. The script and Run.bat share a
 * temporary folder that is made current before the start, as the batch is named without a path.
 * The exit code is compared only after WaitHandle turns readable; before that, STILL_ACTIVE is the
 * expected answer.
 */
#include "TestSupport.h"

#include "platform/TPosixShell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dodediz;
using dodediz::test::CurrentDir;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;

namespace {

// A stand-in interpreter: records its argument and working directory, then
// runs the given shell snippet.
std::string MakeInterpreter(const TempDir& dir, const std::string& body)
{
    std::string path = dir.File("fake-interpreter");
    WriteBytes(path, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$PWD\" > \"$(dirname \"$0\")/seen\"\n" + body + "\n");
    // Without the execute bit the shell refuses the interpreter, as the last case of
    // RefusesWhatCannotBeStarted shows.
    chmod(path.c_str(), 0755);
    return path;
}

// False covers a timeout as well as an event other than POLLIN, so callers can assert on it
// directly.
bool BecomesReadable(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

} // namespace

TEST(TPosixShell, StartsTheInterpreterOnTheBatchFileAndReportsItsEnd)
{
    TempDir dir;
    TPosixShell shell(MakeInterpreter(dir, "sleep 0.3; exit 7"));
    WriteBytes(dir.File("Run.bat"), "\r\n");
    CurrentDir here(dir.Path());

    auto process = shell.StartBatchFile("Run.bat");
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->GetExitCode(), STILL_ACTIVE);
    ASSERT_GE(process->WaitHandle(), 0);
    ASSERT_TRUE(BecomesReadable(process->WaitHandle(), 10000));
    EXPECT_EQ(process->GetExitCode(), 7);
    // A child can be reaped only once, so the second call has to answer from a kept code.
    EXPECT_EQ(process->GetExitCode(), 7) << "the code stays once read";

    std::string canonical = std::filesystem::canonical(dir.Path()).string();
    EXPECT_EQ(ReadBytes(dir.File("seen")), "Run.bat\n" + canonical + "\n");
}

TEST(TPosixShell, ExitCodesOfEveryKind)
{
    struct Case {
        const char* body;
        int code;
    };
    // 255 is the largest code a process can exit with; deaths by signal lie at 128 plus the signal
    // number, here 137 and 143.
    const Case cases[]
        = { { "exit 0", 0 }, { "exit 255", 255 }, { "kill -9 $$", 128 + 9 }, { "kill -15 $$", 128 + 15 } };
    for (const auto& c : cases) {
        TempDir dir;
        TPosixShell shell(MakeInterpreter(dir, c.body));
        WriteBytes(dir.File("Run.bat"), "");
        CurrentDir here(dir.Path());
        auto process = shell.StartBatchFile("Run.bat");
        ASSERT_NE(process, nullptr) << c.body;
        ASSERT_TRUE(BecomesReadable(process->WaitHandle(), 10000)) << c.body;
        EXPECT_EQ(process->GetExitCode(), c.code) << c.body;
    }
}

// Each refused start gives null: first for the batch file, missing or a folder, then for the
// interpreter, missing or not executable.
TEST(TPosixShell, RefusesWhatCannotBeStarted)
{
    TempDir dir;
    std::string interpreter = MakeInterpreter(dir, "exit 0");
    std::filesystem::create_directory(dir.Path() / "folder.bat");
    WriteBytes(dir.File("Run.bat"), "");
    CurrentDir here(dir.Path());

    TPosixShell shell(interpreter);
    EXPECT_EQ(shell.StartBatchFile("Missing.bat"), nullptr);
    EXPECT_EQ(shell.StartBatchFile("folder.bat"), nullptr);

    TPosixShell noInterpreter(dir.File("no-such-interpreter"));
    EXPECT_EQ(noInterpreter.StartBatchFile("Run.bat"), nullptr);

    WriteBytes(dir.File("not-executable"), "#!/bin/sh\nexit 0\n");
    TPosixShell notExecutable(dir.File("not-executable"));
    EXPECT_EQ(notExecutable.StartBatchFile("Run.bat"), nullptr);
}

TEST(TPosixShell, FindsTheInterpreterBesideTheExecutable)
{
    TPosixShell shell;
    std::string folder = TPosixShell::ExecutableFolder();
    EXPECT_EQ(shell.Interpreter(), folder + "/dodediz-bat");
    // Looks for a real program in the folder, since the comparison above would hold for any folder
    // the function returned.
    EXPECT_TRUE(std::filesystem::exists(folder + "/shell_tests")) << folder;
}
