// The design's own path: the shell starts run.bat in cmd.exe, the process
// handle tells when it ends, GetExitCodeProcess what it returned, and the
// run's file what our tool said of each line.
#include "TestSupport.h"

#include "generate/TBatchLog.h"
#include "platform/FileAccess.h"
#include "platform/windows/BatchOutput.h"
#include "platform/windows/TShellBatchStarter.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace dodediz;
using dodediz::test::BinDir;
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

// What our tool says of each line reaches the run, line by line, though the
// batch's output goes to cmd.exe's console window: the tool's lines are
// found by their order, also after a line that began and never ended.
TEST(TShellBatchStarter, TheToolsLinesReachTheRunLineByLine)
{
    TempDir dir;
    CurrentDir inside(dir.Path());
    const std::string tool = "\"" + BinDir() + "\\Dodediz.exe\"";
    const std::string line = tool + " my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt \"business=a@b.c,cert_id=X\"";
    WriteFileAtomically("Run.bat",
        line + " \"One.htm\"\r\n\r\n" + tool + " too few\r\n\r\n" + tool
            + " --escapes a b c \"business=a@b.c,cert_id=X\" \"{bad}.htm\"\r\n\r\n");
    TShellBatchStarter starter;
    const auto process = starter.StartBatchFile("run.bat");
    ASSERT_TRUE(process);
    ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(process->WaitHandle()), 60000), WAIT_OBJECT_0);
    TBatchLog log("Run.log", 3, nullptr);
    while (process->ReadOutput(log)) { }
    log.Finish();
    EXPECT_EQ(log.CommandOutput(1).rfind("dodediz: Unable to open the key files \"my-pubcert.pem\"", 0), 0)
        << log.CommandOutput(1);
    EXPECT_EQ(log.CommandOutput(2), "usage: dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE");
    EXPECT_EQ(log.CommandOutput(3),
        "dodediz: \"{bad}.htm\" in the line is no character's escape ({U+XXXX}): no page is made");
    EXPECT_EQ(ReadWholeFile("Run.log").find("dodediz: Unable to open"), 0u);
}

// The reader, fed what the tool's lines wrote, cut anywhere: a line that
// began and did not end (a tool that crashed) keeps the next line's words
// its own.
TEST(TBatchOutputReader, EachLineKeepsItsOwnWordsWhereverTheReadsAreCut)
{
    const std::string mark(1, BatchOutputMark);
    const std::string written = mark + "B\n" + "dodediz: one\n" + mark + "E\n" // said one thing
        + mark + "B\n" // crashed
        + mark + "B\n" + "dodediz: three\n" + mark + "E\n" + mark + "B\n" + "dodediz: four " + mark + "X\n" + mark
        + "E\n";
    TempDir dir;
    for (std::size_t cut = 0; cut <= written.size(); ++cut) {
        TBatchLog log(dir.File("Run.log"), 4, nullptr);
        TBatchOutputReader reader;
        reader.Feed(std::string_view(written).substr(0, cut), log);
        reader.Feed(std::string_view(written).substr(cut), log);
        log.Finish();
        EXPECT_EQ(log.CommandOutput(1), "dodediz: one") << "cut at " << cut;
        EXPECT_EQ(log.CommandOutput(2), "") << "cut at " << cut;
        EXPECT_EQ(log.CommandOutput(3), "dodediz: three") << "cut at " << cut;
        EXPECT_EQ(log.CommandOutput(4), "dodediz: four " + mark + "X") << "cut at " << cut;
    }
}
