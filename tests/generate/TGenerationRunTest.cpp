#include "TestSupport.h"

#include "base/EDodedizError.h"
#include "generate/IRunWindow.h"
#include "generate/PaymentCommandLine.h"
#include "generate/TGenerationRun.h"
#include "job/TProject.h"
#include "platform/BatchProgress.h"
#include "platform/TPosixShell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include <poll.h>
#include <sys/stat.h>

using namespace dodediz;
using dodediz::test::ChildChecks;
using dodediz::test::CurrentDir;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// The window as the run sees it: a list whose line count follows the job,
// the messages shown, and hooks to act while the run waits.
class FakeRunWindow : public IRunWindow {
public:
    explicit FakeRunWindow(TProject& job)
        : FJob(job)
    {
    }

    std::vector<std::string> Messages;
    int ProcessCalls = 0;
    std::vector<std::vector<int>> WaitHandles;
    bool IsTerminated = false;
    std::function<void()> OnWait;
    std::vector<int> Progress; // the total first, then each count shown
    bool ProgressEnded = false;

    int ListItemCount() const override { return FJob.ProductCount(); }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void ProcessMessages() override { ++ProcessCalls; }
    void WaitForMessages(std::span<const int> wakeHandles, int timeoutMs) override
    {
        WaitHandles.emplace_back(wakeHandles.begin(), wakeHandles.end());
        if (OnWait)
            OnWait();
        std::vector<pollfd> polls;
        for (int handle : wakeHandles)
            if (handle >= 0 && handle != FakeProcessHandle)
                polls.push_back({ handle, POLLIN, 0 });
        poll(polls.data(), polls.size(), timeoutMs < 0 ? 50 : timeoutMs);
    }
    bool Terminated() const override { return IsTerminated; }
    void BeginProgress(int total) override { Progress.assign(1, total); }
    void ShowProgress(int done) override { Progress.push_back(done); }
    void EndProgress() override { ProgressEnded = true; }

    static constexpr int FakeProcessHandle = 42;

private:
    TProject& FJob;
};

// A batch that "runs" for a number of passes and then has written
// `Output` (progress records included); `OnStart` stands for what the
// encryption tool would write.
class FakeProcess : public IProcess {
public:
    FakeProcess(int runningPasses, int exitCode, std::string output)
        : FRunning(runningPasses)
        , FExitCode(exitCode)
        , FOutput(std::move(output))
    {
    }
    int GetExitCode() override { return FRunning-- > 0 ? STILL_ACTIVE : FExitCode; }
    int WaitHandle() const override { return FakeRunWindow::FakeProcessHandle; }
    int OutputHandle() const override { return -1; }
    bool ReadOutput(IBatchListener& listener) override
    {
        if (FOutput.empty())
            return false;
        FReader.Feed(std::exchange(FOutput, {}), listener);
        return true;
    }

private:
    int FRunning;
    int FExitCode;
    std::string FOutput;
    TProgressReader FReader;
};

class FakeShell : public IShell {
public:
    bool Refuse = false;
    int RunningPasses = 0;
    int ExitCode = 0;
    std::string Output;
    std::vector<std::string> Started;
    std::function<void()> OnStart;

    std::unique_ptr<IProcess> StartBatchFile(const std::string& fileName) override
    {
        Started.push_back(fileName);
        if (Refuse)
            return nullptr;
        if (OnStart)
            OnStart();
        return std::make_unique<FakeProcess>(RunningPasses, ExitCode, Output);
    }
};

using dodediz::test::ErrorOf;

void AddProducts(TProject& job, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        job.AddProduct(std::make_unique<TProduct>(name, std::string("id-") + name, 9.5));
}

// Writes every product's page, as the tool would.
void WritePages(const TProject& job, const std::string& content)
{
    for (int i = 0; i < job.ProductCount(); ++i)
        WriteBytes(job.GetProduct(i).GetName() + ".htm", content);
}

class GenerationRun : public ::testing::Test {
protected:
    TempDir Dir;
    CurrentDir Here { Dir.Path() };
    TProject Job;
    FakeRunWindow Window { Job };
    FakeShell Shell;
    TGenerationRun Run { Job, Window, Shell };

    std::string Execute()
    {
        return ErrorOf([&] { Run.Execute(); });
    }
};

} // namespace

TEST_F(GenerationRun, EmptyListOnlySaysWhatToDo)
{
    WriteBytes("Run.bat", "old");
    EXPECT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "Create Products or Load a Job" }));
    EXPECT_TRUE(Shell.Started.empty());
    EXPECT_EQ(ReadBytes("Run.bat"), "old");
}

TEST_F(GenerationRun, WritesOneLineAndAnEmptyLinePerProduct)
{
    Job.SetPayPalUsername("seller@example.com");
    AddProducts(Job, { "A", "B", "C", "D", "E" });
    Shell.OnStart = [&] { WritePages(Job, "page"); };
    ASSERT_EQ(Execute(), "<no error>");

    // A shorter job replaces the whole file.
    Job.DeleteProduct(4);
    Job.DeleteProduct(3);
    Job.DeleteProduct(2);
    Job.DeleteProduct(1);
    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(ReadBytes("Run.bat"), BuildCommandLine(Job.GetProduct(0), Job) + "\r\n\r\n");
    EXPECT_EQ(Shell.Started, (std::vector<std::string> { "Run.bat", "Run.bat" }));
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "All Done !", "All Done !" }));
}

TEST_F(GenerationRun, PagesLoseTheirApostrophesAndNothingElse)
{
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        { "<p>no quotes at all</p>\r\n", "<p>no quotes at all</p>\r\n" },
        { "it's Bob's", "it s Bob s" },
        { "'''", "   " },
        { std::string("\0'\xff\"'\n", 6), std::string("\0 \xff\" \n", 6) },
        { "", "" },
    };
    AddProducts(Job, { "page" });
    for (const auto& c : cases) {
        Shell.OnStart = [&] { WriteBytes("page.htm", c.before); };
        Window.Messages.clear();
        ASSERT_EQ(Execute(), "<no error>");
        EXPECT_EQ(ReadBytes("page.htm"), c.after);
        EXPECT_EQ(Window.Messages, (std::vector<std::string> { "All Done !" }));
    }
}

// Writing back the same bytes is left out: the page is not even replaced.
TEST_F(GenerationRun, APageWithoutApostrophesIsLeftAsItIs)
{
    AddProducts(Job, { "page" });
    Shell.OnStart = [] { WriteBytes("page.htm", "<p>no quotes</p>"); };
    struct stat before {
    }, after {};
    Window.OnWait = [&] { stat("page.htm", &before); };
    Shell.RunningPasses = 1;
    ASSERT_EQ(Execute(), "<no error>");
    ASSERT_EQ(stat("page.htm", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes("page.htm"), "<p>no quotes</p>");
}

TEST_F(GenerationRun, TwoProductsWithOneNameShareTheirPage)
{
    AddProducts(Job, { "same", "same" });
    Shell.OnStart = [&] { WriteBytes("same.htm", "a'b"); };
    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(ReadBytes("same.htm"), "a b");
}

TEST_F(GenerationRun, WaitsLettingMessagesThroughUntilTheBatchEnds)
{
    AddProducts(Job, { "A" });
    Shell.RunningPasses = 3;
    Shell.ExitCode = 5; // the batch's exit code does not matter
    int waitsBeforePages = -1;
    Shell.OnStart = [&] { WritePages(Job, "x"); };
    Window.OnWait = [&] { waitsBeforePages = static_cast<int>(Window.WaitHandles.size()); };

    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.WaitHandles, (std::vector<std::vector<int>>(3, { 42 }))) << "sleeps on the process's handle";
    EXPECT_EQ(Window.ProcessCalls, 4) << "messages are handled before each look at the exit code";
    EXPECT_EQ(waitsBeforePages, 3);
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "All Done !" }));
}

TEST_F(GenerationRun, StopsWaitingOnceTheApplicationEnds)
{
    AddProducts(Job, { "A" });
    Shell.RunningPasses = 1000000;
    Shell.OnStart = [&] { WritePages(Job, "it's"); };
    Window.OnWait = [&] { Window.IsTerminated = Window.WaitHandles.size() == 2; };

    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.WaitHandles.size(), 2u);
    EXPECT_EQ(ReadBytes("A.htm"), "it s") << "the pages are still processed";
}

TEST_F(GenerationRun, BatchNotStartedStillProcessesThePages)
{
    AddProducts(Job, { "A", "B" });
    Shell.Refuse = true;
    WritePages(Job, "left from an earlier run'");

    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "Bat not found!", "All Done !" }));
    EXPECT_EQ(ReadBytes("B.htm"), "left from an earlier run ");
    EXPECT_EQ(Window.ProcessCalls, 0) << "nothing to wait for";
}

TEST_F(GenerationRun, MissingPageEndsTheRunNamingIt)
{
    AddProducts(Job, { "first", "second", "third" });
    Shell.Refuse = true;
    WriteBytes("first.htm", "'");
    WriteBytes("third.htm", "'");

    EXPECT_EQ(Execute(), "Unable to open file \"second.htm\"");
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "Bat not found!" })) << "no All Done";
    EXPECT_EQ(ReadBytes("first.htm"), " ");
    EXPECT_EQ(ReadBytes("third.htm"), "'") << "later pages are not touched";

    fs::remove("first.htm");
    EXPECT_EQ(Execute(), "Unable to open file \"first.htm\"");
}

TEST_F(GenerationRun, ProductAddedDuringTheWaitIsProcessedToo)
{
    AddProducts(Job, { "A" });
    Shell.RunningPasses = 1;
    Shell.OnStart = [&] { WritePages(Job, "x"); };
    Window.OnWait = [&] { AddProducts(Job, { "late" }); };

    EXPECT_EQ(Execute(), "Unable to open file \"late.htm\"");
    EXPECT_EQ(ReadBytes("Run.bat").find("late"), std::string::npos);
}

TEST_F(GenerationRun, PageNamesStayInTheWorkingDirectory)
{
    AddProducts(Job, { "../escape", "C:\\x", "a/b:c" });
    Shell.OnStart = [&] {
        for (const char* page : { ".. escape.htm", "C  x.htm", "a b c.htm" })
            WriteBytes(page, "'");
    };
    ASSERT_EQ(Execute(), "<no error>");
    for (const char* page : { ".. escape.htm", "C  x.htm", "a b c.htm" })
        EXPECT_EQ(ReadBytes(page), " ") << page;
    EXPECT_FALSE(fs::exists(Dir.Path().parent_path() / "escape.htm"));
}

TEST_F(GenerationRun, FolderNamedLikeThePageCannotBeOpened)
{
    AddProducts(Job, { "dir" });
    Shell.Refuse = true;
    fs::create_directory("dir.htm");
    EXPECT_EQ(Execute(), "Unable to open file \"dir.htm\"");
}

// What the batch printed: the lines a command printed follow the error for
// its missing page, and the output of a run that made every page follows
// "All Done !". The progress records never show.
TEST_F(GenerationRun, TheBatchOutputFollowsTheMessages)
{
    const std::string mismatch = "dodediz: the private key in \"my-prvkey.pem\" does not match the certificate";
    struct Case {
        const char* name;
        std::string output; // what the batch writes, records included
        std::vector<const char*> pages; // the pages the tool makes
        std::string error; // the error that ends the run, if any
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        { "a silent batch",
            "\x1e"
            "1\n\x1e"
            "2\n\x1e"
            "3\n",
            { "A", "B", "C" }, "<no error>", { "All Done !" } },
        { "the second command fails",
            "dodediz: warning: A\n\x1e"
            "1\n"
                + mismatch
                + "\n\x1e"
                  "2\ndodediz: warning: C\n\x1e"
                  "3\n",
            { "A", "C" }, "Unable to open file \"B.htm\".\r\r" + mismatch, {} },
        { "a failing command said nothing",
            "dodediz: warning: A\n\x1e"
            "1\n\x1e"
            "2\n\x1e"
            "3\n",
            { "A", "C" }, "Unable to open file \"B.htm\"", {} },
        { "warnings after All Done, repeated ones once",
            "w: expired\r\n\x1e"
            "1\nw: expired\n\x1e"
            "2\nother\nw: expired\n\x1e"
            "3\n",
            { "A", "B", "C" }, "<no error>", { "All Done !\r\rw: expired (3 times)\rother" } },
        { "a last line without its end",
            "\x1e"
            "1\n\x1e"
            "2\n\x1e"
            "3\nbye",
            { "A", "B", "C" }, "<no error>", { "All Done !\r\rbye" } },
    };
    AddProducts(Job, { "A", "B", "C" });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* page : { "A.htm", "B.htm", "C.htm" })
            fs::remove(page);
        Window.Messages.clear();
        Shell.Output = c.output;
        Shell.OnStart = [&] {
            for (const char* page : c.pages)
                WriteBytes(std::string(page) + ".htm", "page");
        };
        EXPECT_EQ(Execute(), c.error);
        EXPECT_EQ(Window.Messages, c.messages);
        EXPECT_EQ(Window.Progress, (std::vector<int> { 3, 1, 2, 3 }));
        EXPECT_TRUE(Window.ProgressEnded);
        std::string plain = c.output;
        for (const char* record : { "\x1e"
                                    "1\n",
                 "\x1e"
                 "2\n",
                 "\x1e"
                 "3\n" })
            plain.erase(plain.find(record), 3);
        EXPECT_EQ(ReadBytes("Run.log"), plain) << "the whole output, without the records";
    }
}

TEST_F(GenerationRun, ALogThatCannotBeKeptIsNotedAndTheRunGoesOn)
{
    AddProducts(Job, { "A" });
    fs::create_directory("Run.log");
    Shell.Output = "said\n";
    Shell.OnStart = [&] { WritePages(Job, "page"); };
    EXPECT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.Messages,
        (std::vector<std::string> { "All Done !\r\rsaid\r\rThe batch's output could not be kept in Run.log: "
                                    "Is a directory" }));
}

// Someone who may write the working folder leaves links and FIFOs at the
// names the run writes and reads: nothing outside the folder changes, and
// the run ends at once with the error for that file.
TEST(GenerationRunHostileFolder, LinksAndFifosAtOurNamesChangeNothingOutside)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& outside)> prepare;
        std::string error; // what Execute reports
        bool started; // whether the batch was started
    };
    const Case cases[] = {
        { "symbolic link at Run.bat", [](const std::string& outside) { fs::create_symlink(outside, "Run.bat"); },
            "Access denied", false },
        { "hard link at Run.bat", [](const std::string& outside) { fs::create_hard_link(outside, "Run.bat"); },
            "<no error>", true },
        { "FIFO at Run.bat", [](const std::string&) { ASSERT_EQ(mkfifo("Run.bat", 0666), 0); }, "Access denied",
            false },
        { "symbolic link at a page", [](const std::string& outside) { fs::create_symlink(outside, "B.htm"); },
            "Unable to open file \"B.htm\"", true },
        { "hard link at a page", [](const std::string& outside) { fs::create_hard_link(outside, "B.htm"); },
            "<no error>", true },
        { "FIFO at a page", [](const std::string&) { ASSERT_EQ(mkfifo("B.htm", 0666), 0); },
            "Unable to open file \"B.htm\"", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir outsideDir, dir;
        const std::string outside = outsideDir.File("outside.txt");
        WriteBytes(outside, "don't touch");
        CurrentDir here(dir.Path());
        WriteBytes("A.htm", "it's A");
        c.prepare(outside);

        TProject job;
        AddProducts(job, { "A", "B" });
        FakeRunWindow window(job);
        FakeShell shell;
        // The tool's part: pages where the name is free.
        shell.OnStart = [] {
            if (!fs::exists(fs::symlink_status("B.htm")))
                WriteBytes("B.htm", "it's B");
        };
        TGenerationRun run(job, window, shell);
        test::Deadline deadline(10);
        EXPECT_EQ(ErrorOf([&] { run.Execute(); }), c.error);
        EXPECT_EQ(!shell.Started.empty(), c.started);
        EXPECT_EQ(ReadBytes(outside), "don't touch");
    }
}

// A NUL byte in a name from a job file never reaches a file name: the page
// name has a blank there, and the file the name would be cut to is left.
TEST_F(GenerationRun, NulByteInANameNeverNamesAnotherFile)
{
    WriteBytes("my-prvkey.pem", "key's bytes");
    Job.AddProduct(std::make_unique<TProduct>(std::string("my-prvkey.pem\0 (note)", 21), "id", 1));
    Shell.OnStart = [] { WriteBytes("my-prvkey.pem  (note).htm", "it's"); };
    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(ReadBytes("my-prvkey.pem"), "key's bytes");
    EXPECT_EQ(ReadBytes("my-prvkey.pem  (note).htm"), "it s");
    EXPECT_EQ(ReadBytes("Run.bat").find('\0'), std::string::npos);
}

// Permission failures, as a user who may not write the folder.
TEST(GenerationRunFailures, AccessDeniedStartsNothing)
{
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    WriteBytes(dir.File("kept.htm"), "it's");

    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        { "read-only folder", [] {} },
        { "read-only Run.bat",
            [&] {
                WriteBytes(dir.File("Run.bat"), "old");
                chmod(dir.File("Run.bat").c_str(), 0444);
            } },
    };
    for (const auto& c : cases) {
        c.prepare();
        int status = test::RunUnprivileged([&] {
            CurrentDir here(dir.Path());
            TProject job;
            AddProducts(job, { "kept" });
            FakeRunWindow window(job);
            FakeShell shell;
            TGenerationRun run(job, window, shell);
            if (ErrorOf([&] { run.Execute(); }) != "Access denied")
                return 2;
            return shell.Started.empty() && window.Messages.empty() ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(ReadBytes(dir.File("kept.htm")), "it's") << c.name;
        if (fs::exists(dir.Path() / "Run.bat")) {
            EXPECT_EQ(ReadBytes(dir.File("Run.bat")), "old") << c.name;
        }
    }
}

TEST(GenerationRunFailures, PageThatCannotBeWrittenKeepsItsContent)
{
    TempDir dir;
    WriteBytes(dir.File("page.htm"), "it's");
    // The user may read the page but not write it; Run.bat can be written.
    chmod(dir.File("page.htm").c_str(), 0444);
    fs::permissions(dir.Path(), fs::perms::all);

    int status = test::RunUnprivileged([&] {
        CurrentDir here(dir.Path());
        TProject job;
        AddProducts(job, { "page" });
        FakeRunWindow window(job);
        FakeShell shell;
        TGenerationRun run(job, window, shell);
        return ErrorOf([&] { run.Execute(); }) == "Unable to create file \"page.htm\"" ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(dir.File("page.htm")), "it's");
}

TEST(GenerationRunFailures, PageThatCannotBeReadEndsTheRunAndKeepsTheRest)
{
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    for (const char* page : { "first.htm", "second.htm", "third.htm" }) {
        WriteBytes(dir.File(page), "it's");
        chmod(dir.File(page).c_str(), 0666);
    }
    chmod(dir.File("second.htm").c_str(), 0222); // the user may write it but not read it

    int status = test::RunUnprivileged([&] {
        CurrentDir here(dir.Path());
        TProject job;
        AddProducts(job, { "first", "second", "third" });
        FakeRunWindow window(job);
        FakeShell shell;
        TGenerationRun run(job, window, shell);
        if (ErrorOf([&] { run.Execute(); }) != "Unable to open file \"second.htm\"")
            return 2;
        return window.Messages.empty() ? 0 : 3; // no "All Done !"
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(dir.File("first.htm")), "it s");
    EXPECT_EQ(ReadBytes(dir.File("second.htm")), "it's");
    EXPECT_EQ(ReadBytes(dir.File("third.htm")), "it's") << "later pages are not touched";
}

// A Run.bat that does not fit gives "Disk Full" and starts nothing; a page
// rewrite that no longer fits once the batch has filled the disk gives
// "Stream write error" and keeps the old page.
TEST(GenerationRunFailures, FullDisk)
{
    for (const auto kind : test::AllFullDiskKinds) {
        TempDir dir;
        const std::string disk = dir.Path().string();
        const int status = test::RunWithFullDisk(kind, disk, [&](test::TFullDisk& full) {
            ChildChecks check;
            CurrentDir here(disk);
            {
                TProject job;
                for (int i = 0; i < 200; ++i)
                    job.AddProduct(std::make_unique<TProduct>("product " + std::to_string(i), "id", 1));
                FakeRunWindow window(job);
                FakeShell shell;
                TGenerationRun run(job, window, shell);
                full.Fill();
                check.Equal(ErrorOf([&] { run.Execute(); }), std::string("Disk Full"), "Run.bat does not fit");
                check.Expect(shell.Started.empty(), "nothing started");
                full.MakeRoom();
            }
            {
                const std::string page(40 * 1024, '\'');
                WriteBytes("big.htm", page);
                TProject job;
                job.AddProduct(std::make_unique<TProduct>("big", "id", 1));
                FakeRunWindow window(job);
                FakeShell shell;
                shell.OnStart = [&] { full.Fill(); };
                TGenerationRun run(job, window, shell);
                check.Equal(ErrorOf([&] { run.Execute(); }), std::string("Stream write error"), "page does not fit");
                check.Equal(ReadBytes("big.htm"), page, "old page byte for byte");
                full.MakeRoom();
            }
            return check.Failures;
        });
        if (status != -1) {
            EXPECT_EQ(status, 0) << test::NameOf(kind);
        }
    }
}
