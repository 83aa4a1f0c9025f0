/*
 * Starts batch files through TInterpreterStarter with small shell scripts standing in for the
 * interpreter, and feeds TProgressReader input cut at chosen places. A test that starts a batch
 * first writes the script and Run.bat into a temporary folder and makes that folder current, since
 * the batch is given by its bare name. It then polls WaitHandle before it reads the final exit
 * code, so no test guesses how long a child takes. TRecordingListener flattens output and progress
 * records into one string, which lets a single comparison check both content and order.
 */
#include "TestSupport.h"

#include "platform/ExecutableFolder.h"
#include "platform/posix/BatchProgress.h"
#include "platform/posix/TInterpreterStarter.h"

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
    // The file "seen" is found through $0, so it lands beside the script whatever the current
    // directory is. The body comes last, so its exit status becomes the script's own.
    WriteBytes(path, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$PWD\" > \"$(dirname \"$0\")/seen\"\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

// A timeout, a poll error or a hang-up without POLLIN all give false, so a stuck child fails the
// test instead of hanging it.
bool BecomesReadable(int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

} // namespace

TEST(TInterpreterStarter, StartsTheInterpreterOnTheBatchFileAndReportsItsEnd)
{
    TempDir dir;
    TInterpreterStarter starter(MakeInterpreter(dir, "sleep 0.3; exit 7"));
    WriteBytes(dir.File("Run.bat"), "\r\n");
    CurrentDir here(dir.Path());

    auto process = starter.StartBatchFile("Run.bat");
    ASSERT_NE(process, nullptr);
    // The 0.3 second sleep keeps the script alive long enough for this first look to find it
    // running.
    EXPECT_EQ(process->GetExitCode(), STILL_ACTIVE);
    ASSERT_GE(process->WaitHandle(), 0);
    ASSERT_TRUE(BecomesReadable(process->WaitHandle(), 10000));
    EXPECT_EQ(process->GetExitCode(), 7);
    EXPECT_EQ(process->GetExitCode(), 7) << "the code stays once read";

    // The shell reports the physical path, while the temporary folder may have been reached
    // through a symbolic link, so the expected path is resolved first.
    std::string canonical = std::filesystem::canonical(dir.Path()).string();
    EXPECT_EQ(ReadBytes(dir.File("seen")), "Run.bat\n" + canonical + "\n");
}

TEST(TInterpreterStarter, ExitCodesOfEveryKind)
{
    struct Case {
        const char* body;
        int code;
    };
    // A process killed by a signal has no exit code of its own; it is reported as 128 plus the
    // signal, so 137 for signal 9 and 143 for 15. $$ is the script's own process id.
    const Case cases[]
        = { { "exit 0", 0 }, { "exit 255", 255 }, { "kill -9 $$", 128 + 9 }, { "kill -15 $$", 128 + 15 } };
    for (const auto& c : cases) {
        TempDir dir;
        TInterpreterStarter starter(MakeInterpreter(dir, c.body));
        WriteBytes(dir.File("Run.bat"), "");
        CurrentDir here(dir.Path());
        auto process = starter.StartBatchFile("Run.bat");
        ASSERT_NE(process, nullptr) << c.body;
        ASSERT_TRUE(BecomesReadable(process->WaitHandle(), 10000)) << c.body;
        EXPECT_EQ(process->GetExitCode(), c.code) << c.body;
    }
}

// A refusal is a null process, not an exception. Run.bat exists here, so the last two refusals can
// only come from the interpreter.
TEST(TInterpreterStarter, RefusesWhatCannotBeStarted)
{
    TempDir dir;
    std::string interpreter = MakeInterpreter(dir, "exit 0");
    std::filesystem::create_directory(dir.Path() / "folder.bat");
    WriteBytes(dir.File("Run.bat"), "");
    CurrentDir here(dir.Path());

    TInterpreterStarter starter(interpreter);
    EXPECT_EQ(starter.StartBatchFile("Missing.bat"), nullptr);
    EXPECT_EQ(starter.StartBatchFile("folder.bat"), nullptr);

    TInterpreterStarter noInterpreter(dir.File("no-such-interpreter"));
    EXPECT_EQ(noInterpreter.StartBatchFile("Run.bat"), nullptr);

    WriteBytes(dir.File("not-executable"), "#!/bin/sh\nexit 0\n");
    TInterpreterStarter notExecutable(dir.File("not-executable"));
    EXPECT_EQ(notExecutable.StartBatchFile("Run.bat"), nullptr);
}

TEST(TInterpreterStarter, FindsTheInterpreterBesideTheExecutable)
{
    TInterpreterStarter starter;
    std::string folder = ExecutableFolder();
    EXPECT_EQ(starter.Interpreter(), folder + "/dodediz-bat");
    // The check above uses the same folder on both sides and would pass for a wrong one; a program
    // known to be there pins it down.
    EXPECT_TRUE(std::filesystem::exists(folder + "/batch_starter_tests")) << folder;
}

namespace {

// Everything a batch reported, as one text: output as it came, each
// progress record as "[N]".
class TRecordingListener : public IBatchListener {
public:
    std::string Seen;
    void BatchOutput(std::string_view bytes) override { Seen.append(bytes); }
    void LinesFinished(int count) override { Seen += "[" + std::to_string(count) + "]"; }
};

} // namespace

// The interpreter's output and error reach the window through one pipe, and
// its progress records arrive in order with them, apart from them.
TEST(TInterpreterStarter, OutputAndProgressArriveInOrderThroughOnePipe)
{
    TempDir dir;
    // A progress record is the byte 036 (0x1e), digits and a newline, written to the descriptor
    // whose number the environment gives.
    TInterpreterStarter starter(MakeInterpreter(dir,
        "echo one; echo two >&2; printf '\\036%s\\n' 1 >&\"$DODEDIZ_PROGRESS_FD\"; echo three >&2; "
        "printf '\\036%s\\n' 2 >&\"$DODEDIZ_PROGRESS_FD\""));
    WriteBytes(dir.File("Run.bat"), "\r\n");
    CurrentDir here(dir.Path());

    auto process = starter.StartBatchFile("Run.bat");
    ASSERT_NE(process, nullptr);
    TRecordingListener listener;
    ASSERT_TRUE(BecomesReadable(process->WaitHandle(), 10000));
    // The process has ended by now, but its bytes may still wait in the pipe; only a negative
    // OutputHandle says that all was read.
    while (process->OutputHandle() >= 0) {
        ASSERT_TRUE(BecomesReadable(process->OutputHandle(), 10000));
        process->ReadOutput(listener);
    }
    EXPECT_EQ(listener.Seen, "one\ntwo\n[1]three\n[2]");
}

TEST(TProgressReader, TellsRecordsFromOutputWhereverReadsCutThem)
{
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string seen;
    };
    // Literals are split after \x1e because a hex escape swallows every hex digit that follows:
    // "\x1e1" would be read as one escape.
    const Case cases[] = {
        { "records between lines",
            { "a\n\x1e"
              "1\nb\n\x1e"
              "2\n" },
            "a\n[1]b\n[2]" },
        { "a record cut over reads", { "a\n\x1e", "1", "2\nb" }, "a\n[12]b" },
        { "a mark without digits is output", { "x\x1e\ny" }, "x\x1e\ny" },
        { "a mark before other text is output",
            { "\x1e"
              "12x\n" },
            "\x1e"
            "12x\n" },
        { "two marks: the second starts a record",
            { "\x1e\x1e"
              "3\n" },
            "\x1e[3]" },
        { "too many digits is output",
            { "\x1e"
              "123456789012\n" },
            "\x1e"
            "123456789012\n" },
    };
    for (const auto& c : cases) {
        // The reader keeps an unfinished record between feeds, as "\x1e", "1", "2\nb" giving [12]b
        // needs, so each case starts with a new one.
        TProgressReader reader;
        TRecordingListener listener;
        for (const auto& bytes : c.reads)
            reader.Feed(bytes, listener);
        EXPECT_EQ(listener.Seen, c.seen) << c.name;
    }
}
