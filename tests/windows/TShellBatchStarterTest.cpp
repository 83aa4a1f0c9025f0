// The design's own path: the shell starts run.bat in cmd.exe, the process
// handle tells when it ends, and GetExitCodeProcess what it returned.
#include "TestSupport.h"

#include "platform/FileAccess.h"
#include "platform/windows/TShellBatchStarter.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace dodediz;
using dodediz::test::CurrentDir;
using dodediz::test::TempDir;

TEST(TShellBatchStarter, TheBatchRunsInCmdAndItsEndAndExitCodeAreSeenOnItsHandle)
{
    TempDir dir;
    CurrentDir inside(dir.Path());
    // Written as Run.bat, started as run.bat, as the window does.
    WriteFileAtomically("Run.bat", "echo made> made.txt\r\nexit /b 7\r\n");
    TShellBatchStarter starter;
    const auto process = starter.StartBatchFile("run.bat");
    ASSERT_TRUE(process);
    ASSERT_NE(process->WaitHandle(), -1);
    EXPECT_EQ(process->OutputHandle(), -1) << "the batch shows its output in its own window";
    ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(process->WaitHandle()), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(process->GetExitCode(), 7);
    EXPECT_EQ(ReadWholeFile("made.txt"), "made\r\n");
}
