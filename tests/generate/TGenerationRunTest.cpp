/*
 * Drives a generation run through fake batches and checks the files it leaves, the messages it
 * shows and what it sleeps on. A run writes Run.bat, has the starter launch it, waits while its
 * process reports STILL_ACTIVE, then replaces the apostrophes in each product's page and shows the
 * final box. RunToEnd makes these steps for most tests, while a few call Start, Wait, Advance,
 * StopWaiting and Finish themselves. The fixtures work in a temporary current folder, so relative
 * names such as "A.htm" mean the same file to the test and to the run. Tests on permissions and
 * full disks use helpers that hand back a status number.
 */
#include "TestSupport.h"

#include "FakeRunWindow.h"
#include "SellableSettings.h"
#include "base/EDodedizError.h"
#include "generate/PaymentCommandLine.h"
#include "generate/RunToEnd.h"
#include "generate/TGenerationRun.h"
#include "job/TProject.h"
#include "platform/posix/BatchProgress.h"
#include "platform/posix/TInterpreterStarter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dodediz;
using dodediz::test::ChildChecks;
using dodediz::test::CurrentDir;
using dodediz::test::FakeRunWindow;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// A descriptor that is always readable: a wait on it returns at once.
class TReadyHandle {
public:
    TReadyHandle()
    {
        // The one byte written here is not read by anyone, which is what keeps the read end
        // readable for as long as the object lives.
        if (pipe2(FFds, O_CLOEXEC) != 0 || write(FFds[1], "x", 1) != 1)
            throw std::runtime_error("no pipe for the fake process");
    }
    ~TReadyHandle()
    {
        close(FFds[0]);
        close(FFds[1]);
    }
    // A copy would close the same two descriptors a second time, perhaps after the system had
    // given their numbers to another file.
    TReadyHandle(const TReadyHandle&) = delete;
    TReadyHandle& operator=(const TReadyHandle&) = delete;
    int Get() const { return FFds[0]; }

private:
    int FFds[2] {};
};

// A batch that "runs" for a number of passes and then has written
// `Output` (progress records included); `OnStart` stands for what the
// encryption tool would write.
class FakeProcess : public IProcess {
public:
    // With `runningPasses` 0 the batch has already ended at the first look, so a run on it does
    // not wait at all.
    FakeProcess(int runningPasses, int exitCode, std::string output)
        : FRunning(runningPasses)
        , FExitCode(exitCode)
        , FOutput(std::move(output))
    {
    }
    // Counts the looks at the exit code, so a test can tell how often the run polled.
    int ExitCodeLooks = 0;
    int GetExitCode() override
    {
        ++ExitCodeLooks;
        // The count goes down after the comparison: with 3 passes, three looks give STILL_ACTIVE
        // and the fourth gives the exit code.
        return FRunning-- > 0 ? STILL_ACTIVE : FExitCode;
    }
    std::intptr_t WaitHandle() const override { return FExit.Get(); }
    // Minus one means there is no output to sleep on; what the batch wrote is still handed over
    // through ReadOutput.
    int OutputHandle() const override { return -1; }
    bool ReadOutput(IBatchListener& listener) override
    {
        if (FOutput.empty())
            return false;
        // The whole output goes out in one read. The exchange empties FOutput, so the next call
        // returns false and a caller that reads until nothing is left comes to an end.
        FReader.Feed(std::exchange(FOutput, {}), listener);
        return true;
    }

private:
    int FRunning;
    int FExitCode;
    std::string FOutput;
    TProgressReader FReader;
    TReadyHandle FExit;
};

class FakeStarter : public IBatchStarter {
public:
    // Makes StartBatchFile return null, which the run reports as "Bat not found!" before it goes
    // on to the pages.
    bool Refuse = false;
    int RunningPasses = 0;
    int ExitCode = 0;
    std::string Output;
    std::vector<std::string> Started;
    std::function<void()> OnStart;
    // Not owned: the process belongs to the pointer StartBatchFile returned, so this one dangles
    // once the run lets the process go. Use it from within a wait.
    FakeProcess* Last = nullptr; // the process of the last start, while it lives

    std::unique_ptr<IProcess> StartBatchFile(const std::string& fileName) override
    {
        // Noted before the refusal, so a start that was refused is in the list too.
        Started.push_back(fileName);
        if (Refuse)
            return nullptr;
        // The files of the pretended tool are written before the process exists, so the pages are
        // there even when the batch has ended at the first look.
        if (OnStart)
            OnStart();
        auto process = std::make_unique<FakeProcess>(RunningPasses, ExitCode, Output);
        Last = process.get();
        return process;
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
    // The product name is used as it stands. Names with separators need blanks in their page
    // names, so tests with such names write the pages themselves.
    for (int i = 0; i < job.ProductCount(); ++i)
        WriteBytes(job.GetProduct(i).GetName() + ".htm", content);
}

// A run of a job in a folder of its own, its batch started by `TStarter`.
template<class TStarter> class RunInAFolder : public ::testing::Test {
protected:
    // The order of these members matters. They are built from the top down and destroyed from the
    // bottom up: Here needs the folder Dir made, and Run is given Job, Window and Starter, which
    // must exist before it and outlive it.
    TempDir Dir;
    CurrentDir Here { Dir.Path() };
    TProject Job;
    FakeRunWindow Window { Job };
    TStarter Starter;
    TGenerationRun Run { Job, Window, Starter };

    // This body runs after Run has been built, so the run has to take settings and products from
    // the job when it starts, not when it is constructed.
    RunInAFolder() { dodediz::test::GiveSellableSettings(Job); }
};

// The run driven by RunToEnd; `OnWait` acts before each sleep, and what the
// run waited for each time is kept.
class GenerationRun : public RunInAFolder<FakeStarter> {
protected:
    // Not cleared between two calls of Execute: a test that runs twice finds the waits of both
    // runs here.
    std::vector<TRunWait> Waits;
    std::function<void()> OnWait;

    // Returns the text of the error that ended the run, or "<no error>" when it went through.
    std::string Execute()
    {
        return ErrorOf([&] {
            RunToEnd(Run, [&] {
                // The wait is kept before OnWait is called, so inside OnWait the size of Waits
                // already counts the sleep about to begin: it is 1 at the first one.
                Waits.push_back(Run.Wait());
                if (OnWait)
                    OnWait();
            });
        });
    }
};

} // namespace

TEST_F(GenerationRun, EmptyListOnlySaysWhatToDo)
{
    // The old content shows that a run without products stops before it writes Run.bat.
    WriteBytes("Run.bat", "old");
    EXPECT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "Create Products or Load a Job" }));
    EXPECT_TRUE(Starter.Started.empty());
    EXPECT_EQ(ReadBytes("Run.bat"), "old");
}

TEST_F(GenerationRun, WritesOneLineAndAnEmptyLinePerProduct)
{
    Job.SetPayPalUsername("seller@example.com");
    AddProducts(Job, { "A", "B", "C", "D", "E" });
    Starter.OnStart = [&] { WritePages(Job, "page"); };
    ASSERT_EQ(Execute(), "<no error>");

    // A shorter job replaces the whole file.
    Job.DeleteProduct(4);
    // The products go from the last index down, so the indexes still to be deleted do not shift.
    // Product 0, "A", is left.
    Job.DeleteProduct(3);
    Job.DeleteProduct(2);
    Job.DeleteProduct(1);
    ASSERT_EQ(Execute(), "<no error>");
    // Had the second run written over the start of the file without shortening it, the rest of the
    // five-product version would still follow here.
    EXPECT_EQ(ReadBytes("Run.bat"), BuildCommandLine(Job.GetProduct(0), Job) + "\r\n\r\n");
    // Both entries come from one run object, so a run that has finished can be started again.
    EXPECT_EQ(Starter.Started, (std::vector<std::string> { "Run.bat", "Run.bat" }));
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "All Done !", "All Done !" }));
}

TEST_F(GenerationRun, PagesLoseTheirApostrophesAndNothingElse)
{
    struct Case {
        std::string before, after;
    };
    // An apostrophe becomes one blank, so a page keeps its length: three apostrophes give three
    // blanks. The case with the NUL byte states its length, 6, because a plain literal would end
    // at that byte. The byte 0xff must come through unchanged as well.
    const Case cases[] = {
        { "<p>no quotes at all</p>\r\n", "<p>no quotes at all</p>\r\n" },
        { "it's Bob's", "it s Bob s" },
        { "'''", "   " },
        { std::string("\0'\xff\"'\n", 6), std::string("\0 \xff\" \n", 6) },
        { "", "" },
    };
    AddProducts(Job, { "page" });
    for (const auto& c : cases) {
        // Set anew for each case, because the page has to hold this case's text when the run
        // reaches it.
        Starter.OnStart = [&] { WriteBytes("page.htm", c.before); };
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
    Starter.OnStart = [] { WriteBytes("page.htm", "<p>no quotes</p>"); };
    struct stat before {
    }, after {};
    // Taken during the wait, when the tool has written the page and the run has not yet come to
    // it.
    OnWait = [&] { stat("page.htm", &before); };
    // One running pass gives exactly one wait. With none, OnWait would not be called and `before`
    // would stay zero.
    Starter.RunningPasses = 1;
    ASSERT_EQ(Execute(), "<no error>");
    ASSERT_EQ(stat("page.htm", &after), 0);
    // A new file renamed over the page would have another inode number, even with the same bytes
    // in it.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes("page.htm"), "<p>no quotes</p>");
}

TEST_F(GenerationRun, TwoProductsWithOneNameShareTheirPage)
{
    AddProducts(Job, { "same", "same" });
    // One file serves both products, so the second one finds a page whose apostrophe is already
    // gone, and that must not be an error.
    Starter.OnStart = [&] { WriteBytes("same.htm", "a'b"); };
    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(ReadBytes("same.htm"), "a b");
}

TEST_F(GenerationRun, WaitsOnTheProcessUntilTheBatchEnds)
{
    AddProducts(Job, { "A" });
    // Three running passes make three sleeps; the fourth look then finds the exit code and ends
    // the wait.
    Starter.RunningPasses = 3;
    Starter.ExitCode = 5; // the batch's exit code does not matter
    std::vector<std::intptr_t> exitHandles;
    std::vector<int> looks;
    int pageWaits = -1;
    Starter.OnStart = [&] { WritePages(Job, "x"); };
    OnWait = [&] {
        // The process is asked here, while the run still holds it, and the answers are copied for
        // the checks after the run.
        exitHandles.push_back(Starter.Last->WaitHandle());
        looks.push_back(Starter.Last->ExitCodeLooks);
        pageWaits = static_cast<int>(Waits.size());
    };

    ASSERT_EQ(Execute(), "<no error>");
    ASSERT_EQ(Waits.size(), 3u);
    for (std::size_t i = 0; i < Waits.size(); ++i) {
        EXPECT_EQ(Waits[i].ExitHandle, exitHandles[i]) << "sleeps on the process's handle";
        // A timeout of -1 means no time limit.
        EXPECT_EQ(Waits[i].TimeoutMs, -1) << "and on nothing else";
    }
    EXPECT_EQ(looks, (std::vector<int> { 1, 2, 3 })) << "one look at the start, one after each wake-up";
    EXPECT_EQ(pageWaits, 3);
    EXPECT_TRUE(Run.IsDone());
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "All Done !" }));
}

TEST_F(GenerationRun, StopsWaitingOnceTheApplicationEnds)
{
    AddProducts(Job, { "A" });
    // Far more passes than the test lets happen, so only StopWaiting can end this wait.
    Starter.RunningPasses = 1000000;
    Starter.OnStart = [&] { WritePages(Job, "it's"); };
    OnWait = [&] {
        // Called from within the second wait, so two waits are recorded and no third one follows.
        if (Waits.size() == 2)
            Run.StopWaiting();
    };

    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Waits.size(), 2u);
    EXPECT_EQ(ReadBytes("A.htm"), "it s") << "the pages are still processed";
    EXPECT_TRUE(Window.ProgressEnded);
}

TEST_F(GenerationRun, BatchNotStartedStillProcessesThePages)
{
    AddProducts(Job, { "A", "B" });
    Starter.Refuse = true;
    // The pages are there beforehand because a refused start does not call OnStart.
    WritePages(Job, "left from an earlier run'");

    ASSERT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "Bat not found!", "All Done !" }));
    EXPECT_EQ(ReadBytes("B.htm"), "left from an earlier run ");
    EXPECT_TRUE(Waits.empty()) << "nothing to wait for";
}

TEST_F(GenerationRun, MissingPageEndsTheRunNamingIt)
{
    AddProducts(Job, { "first", "second", "third" });
    // The refusal leaves the pages entirely to the test, which writes the first and the third but
    // not the second.
    Starter.Refuse = true;
    WriteBytes("first.htm", "'");
    WriteBytes("third.htm", "'");

    EXPECT_EQ(Execute(), "Unable to open file \"second.htm\"");
    EXPECT_EQ(Window.Messages, (std::vector<std::string> { "Bat not found!" })) << "no All Done";
    // Pages are handled in product order, and what was done before the error is kept.
    EXPECT_EQ(ReadBytes("first.htm"), " ");
    EXPECT_EQ(ReadBytes("third.htm"), "'") << "later pages are not touched";

    // The same run can start again after an error. With this page gone, the first product is now
    // the one that ends it.
    fs::remove("first.htm");
    EXPECT_EQ(Execute(), "Unable to open file \"first.htm\"");
}

TEST_F(GenerationRun, ProductAddedDuringTheWaitIsProcessedToo)
{
    AddProducts(Job, { "A" });
    Starter.RunningPasses = 1;
    Starter.OnStart = [&] { WritePages(Job, "x"); };
    // By now Run.bat is written and the batch started, so the new product has no line in it.
    OnWait = [&] { AddProducts(Job, { "late" }); };

    // The pages are taken from the job as it is after the wait, so "late" is looked for although
    // no command made its page.
    EXPECT_EQ(Execute(), "Unable to open file \"late.htm\"");
    EXPECT_EQ(ReadBytes("Run.bat").find("late"), std::string::npos);
}

TEST_F(GenerationRun, PageNamesStayInTheWorkingDirectory)
{
    // Each slash, backslash and colon becomes one blank. The colon and backslash of "C:\x"
    // therefore give two, as in "C  x.htm".
    AddProducts(Job, { "../escape", "C:\\x", "a/b:c" });
    Starter.OnStart = [&] {
        for (const char* page : { ".. escape.htm", "C  x.htm", "a b c.htm" })
            WriteBytes(page, "'");
    };
    ASSERT_EQ(Execute(), "<no error>");
    for (const char* page : { ".. escape.htm", "C  x.htm", "a b c.htm" })
        EXPECT_EQ(ReadBytes(page), " ") << page;
    // Had the slash been kept, "../escape" would have named this file in the parent folder.
    EXPECT_FALSE(fs::exists(Dir.Path().parent_path() / "escape.htm"));
}

TEST_F(GenerationRun, FolderNamedLikeThePageCannotBeOpened)
{
    AddProducts(Job, { "dir" });
    Starter.Refuse = true;
    // The name exists, so this shows that existing is not enough: it has to open as a file.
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
    // A progress record is the byte 0x1e, a count and a line feed. The literals are split after
    // "\x1e" because a hex escape takes all hex digits that follow, so "\x1e1" would be one
    // escape. Lines between record 1 and record 2 belong to the second command: when B.htm is
    // missing, that command's text joins the error and the warnings about A and C stay out. Equal
    // lines are counted over the whole output, with or without a carriage return, so "w: expired"
    // appears once with "(3 times)".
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
        // Pages of the case before must go, or B.htm would still be there when its command is
        // meant to have failed. Removing a file that does not exist is no error.
        for (const char* page : { "A.htm", "B.htm", "C.htm" })
            fs::remove(page);
        Window.Messages.clear();
        Starter.Output = c.output;
        Starter.OnStart = [&] {
            for (const char* page : c.pages)
                WriteBytes(std::string(page) + ".htm", "page");
        };
        EXPECT_EQ(Execute(), c.error);
        EXPECT_EQ(Window.Messages, c.messages);
        // The first number is the count of lines in the batch, one for each product; then comes
        // one number for each record.
        EXPECT_EQ(Window.Progress, (std::vector<int> { 3, 1, 2, 3 }));
        EXPECT_TRUE(Window.ProgressEnded);
        std::string plain = c.output;
        // Each of these records is three bytes long: 0x1e, one digit and the line feed. Taking
        // them out leaves what Run.log should hold.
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

// A program a line starts may print what looks like a count of finished
// lines: one past the batch's own lines, or one that goes back, is not
// believed (a count of 1,500,000,000 once made the log's table that large).
TEST_F(GenerationRun, CountsThatTheBatchCannotHaveAreIgnored)
{
    AddProducts(Job, { "A", "B" });
    // Two products give a batch of two lines. So 1500000000 and 3 are past the end, 0 goes back
    // after 1, and 1 and 2 remain; after the starting 2, the window sees 1 and 2.
    Starter.Output = "\x1e"
                     "1500000000\n\x1e"
                     "1\n\x1e"
                     "3\n\x1e"
                     "0\n\x1e"
                     "2\n";
    Starter.OnStart = [] {
        for (const char* page : { "A.htm", "B.htm" })
            WriteBytes(page, "page");
    };
    EXPECT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.Progress, (std::vector<int> { 2, 1, 2 }));
    EXPECT_EQ(Window.Messages, std::vector<std::string> { "All Done !" });
}

TEST_F(GenerationRun, ALogThatCannotBeKeptIsNotedAndTheRunGoesOn)
{
    AddProducts(Job, { "A" });
    // A directory under the log's name makes opening it for writing fail, even for a user with all
    // rights.
    fs::create_directory("Run.log");
    Starter.Output = "said\n";
    Starter.OnStart = [&] { WritePages(Job, "page"); };
    EXPECT_EQ(Execute(), "<no error>");
    EXPECT_EQ(Window.Messages,
        (std::vector<std::string> { "All Done !\r\rsaid\r\rThe batch's output could not be kept in Run.log: "
                                    "Is a directory" }));
}

// Notes a caller adds come after the batch's own lines and before the note
// on a log that could not be kept; the box shows the run's final text.
TEST_F(GenerationRun, AddedNotesFollowTheBatchsLinesInTheFinalBox)
{
    struct Case {
        const char* name;
        std::string output;
        std::vector<std::string> notes;
        bool logKept;
        std::string shown;
    };
    const std::string lost = "The batch's output could not be kept in Run.log: Is a directory";
    // The parts of the box are divided by an empty line, that is two carriage returns: "All Done
    // !", the batch's lines, each note in the order it was added, then the loss of the log.
    const Case cases[] = {
        { "nothing to add", "", {}, true, "All Done !" },
        { "one note, a silent batch", "", { "2 pages were made twice" }, true,
            "All Done !\r\r2 pages were made twice" },
        { "the batch spoke", "w: expired\n", { "first", "second" }, true,
            "All Done !\r\rw: expired\r\rfirst\r\rsecond" },
        { "the log was lost", "said\n", { "note" }, false, "All Done !\r\rsaid\r\rnote\r\r" + lost },
    };
    // The runs below have jobs of their own. This product in the fixture's Job is there for
    // WritePages, which takes the name A.htm from it.
    AddProducts(Job, { "A" });
    Starter.OnStart = [&] { WritePages(Job, "page"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProject job;
        dodediz::test::GiveSellableSettings(job);
        AddProducts(job, { "A" });
        FakeRunWindow window(job);
        // A new run for each case starts without the notes of the case before.
        TGenerationRun run(job, window, Starter);
        for (const auto& note : c.notes)
            run.AddFinalNote(note);
        // Run.log may be left as a file by an earlier case; remove_all also copes with a directory
        // or with nothing there.
        fs::remove_all("Run.log");
        if (!c.logKept)
            fs::create_directory("Run.log");
        Starter.Output = c.output;
        ASSERT_EQ(ErrorOf([&] { RunToEnd(run); }), "<no error>");
        EXPECT_EQ(window.Messages, std::vector<std::string> { c.shown });
        EXPECT_EQ(run.FinalText(), c.shown);
    }
}

TEST_F(GenerationRun, StepsOutOfOrderAreRefused)
{
    AddProducts(Job, { "A" });
    // More passes than this test makes, so the batch is still running when the refused calls are
    // made.
    Starter.RunningPasses = 5;
    Starter.OnStart = [&] { WritePages(Job, "page"); };
    EXPECT_THROW(Run.Finish(), std::logic_error) << "before the start";
    Run.Start();
    ASSERT_TRUE(Run.IsWaiting());
    EXPECT_THROW(Run.Start(), std::logic_error) << "while waiting";
    EXPECT_THROW(Run.Finish(), std::logic_error) << "while the batch runs";
    // The refused second Start must not have launched another batch.
    EXPECT_EQ(Starter.Started.size(), 1u);
    // Ends the wait although the process still says STILL_ACTIVE; Finish is allowed from here on.
    Run.StopWaiting();
    ASSERT_TRUE(Run.IsBatchEnded());
    EXPECT_THROW(Run.Start(), std::logic_error) << "before the pages";
    Run.Finish();
    EXPECT_TRUE(Run.IsDone());
    EXPECT_THROW(Run.Finish(), std::logic_error) << "twice";
    EXPECT_EQ(Window.Messages, std::vector<std::string> { "All Done !" });
}

// A batch that writes without pause and offers no exit descriptor, as a
// platform without one would.
class TChattyProcess : public IProcess {
public:
    int Reads = 0;
    // Counted down by each read, also by those that find nothing. Setting it to 3 allows exactly
    // three more reads with output.
    int MoreReads = 1000; // reads that still find output
    bool OutputEnded = false;
    // The process does not end by itself, so a test has to call StopWaiting.
    int GetExitCode() override { return STILL_ACTIVE; }
    std::intptr_t WaitHandle() const override { return -1; }
    int OutputHandle() const override { return OutputEnded ? -1 : FOutput.Get(); }
    bool ReadOutput(IBatchListener& listener) override
    {
        if (MoreReads-- <= 0)
            return false;
        ++Reads;
        // The text goes straight to the listener without a reader for progress records, so this
        // batch reports no finished lines.
        listener.BatchOutput("line\n");
        return true;
    }

private:
    TReadyHandle FOutput;
};

class TChattyStarter : public IBatchStarter {
public:
    // Not owned: the run holds the process, and tests use this pointer while the run is waiting.
    TChattyProcess* Process = nullptr;
    std::unique_ptr<IProcess> StartBatchFile(const std::string&) override
    {
        auto process = std::make_unique<TChattyProcess>();
        Process = process.get();
        return process;
    }
};

// A run of one product whose batch never ends by itself, on a clock of the
// test's own.
class GenerationRunWait : public RunInAFolder<TChattyStarter> {
protected:
    // Moves when a test adds to it, so intervals can be checked to the millisecond without
    // sleeping.
    std::chrono::steady_clock::time_point Now {};

    void SetUp() override
    {
        AddProducts(Job, { "A" });
        // The clock has to be set before Start, because Start reads output and the interval is
        // measured from that read.
        Run.SetClock([this] { return Now; });
    }
};

// Output is read at once when it has not been read for a while, otherwise
// the caller sleeps out the rest of the interval; with no exit descriptor
// and no output either, it looks again shortly.
TEST_F(GenerationRunWait, ChattyOutputIsReadAtMostOnceAnInterval)
{
    using std::chrono::milliseconds;
    const int interval = static_cast<int>(TGenerationRun::ReadInterval.count());
    Run.Start();
    ASSERT_TRUE(Run.IsWaiting());
    EXPECT_EQ(Starter.Process->Reads, 1) << "read at the start";
    TRunWait wait = Run.Wait();
    EXPECT_EQ(wait.ExitHandle, -1);
    EXPECT_EQ(wait.OutputHandle, Starter.Process->OutputHandle());
    EXPECT_FALSE(wait.OutputDue) << "just read";
    EXPECT_EQ(wait.TimeoutMs, interval) << "the whole interval is left";

    // Stops one millisecond short of the interval to check the limit from below; the next step
    // reaches it exactly.
    Now += TGenerationRun::ReadInterval - milliseconds(1);
    wait = Run.Wait();
    EXPECT_FALSE(wait.OutputDue) << "a millisecond is left";
    EXPECT_EQ(wait.TimeoutMs, 1);

    Now += milliseconds(1);
    wait = Run.Wait();
    EXPECT_TRUE(wait.OutputDue) << "the interval has passed";
    EXPECT_EQ(wait.TimeoutMs, -1) << "the output wakes the caller";
    // With the output due, Advance reads it once and the interval begins again from Now.
    Run.Advance();
    EXPECT_EQ(Starter.Process->Reads, 2);
    wait = Run.Wait();
    EXPECT_FALSE(wait.OutputDue);
    EXPECT_EQ(wait.TimeoutMs, interval) << "the interval starts again at the read";

    // The end takes what is left, then the pages follow.
    Starter.Process->MoreReads = 3;
    // This starter writes no pages, so the test does it before Finish looks for them.
    WriteBytes("A.htm", "page");
    // Reads until ReadOutput returns false. Two lines were read before and three are allowed now,
    // which gives the five lines in Run.log and "(5 times)" in the box.
    Run.StopWaiting();
    EXPECT_TRUE(Run.IsBatchEnded());
    Run.Finish();
    EXPECT_EQ(ReadBytes("Run.log"), "line\nline\nline\nline\nline\n");
    EXPECT_EQ(Window.Messages, std::vector<std::string> { "All Done !\r\rline (5 times)" });
}

TEST_F(GenerationRunWait, WithNothingToWatchTheCallerLooksAgainShortly)
{
    WriteBytes("A.htm", "page");
    std::vector<TRunWait> waits;
    // The real clock: the run's own clock stands still in this fixture, but the sleeps of RunToEnd
    // take real time.
    const auto started = std::chrono::steady_clock::now();
    RunToEnd(Run, [&] {
        // Its output has ended, and there is no exit descriptor.
        Starter.Process->OutputEnded = true;
        // The read at the start came before this first wait, so one "line" is in the output and no
        // other follows.
        Starter.Process->MoreReads = 0;
        waits.push_back(Run.Wait());
        if (waits.size() == 3)
            Run.StopWaiting();
    });
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(waits.size(), 3u);
    for (const TRunWait& wait : waits) {
        EXPECT_EQ(wait.ExitHandle, -1);
        EXPECT_EQ(wait.OutputHandle, -1);
        EXPECT_EQ(wait.TimeoutMs, TGenerationRun::NoHandleRetryMs);
    }
    // The callback comes before each sleep and the third call stops the run, so at least two full
    // sleeps lie between the three looks.
    EXPECT_GE(took, std::chrono::milliseconds(2 * TGenerationRun::NoHandleRetryMs)) << "it slept between the looks";
    EXPECT_EQ(Window.Messages, std::vector<std::string> { "All Done !\r\rline" });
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
    // A symbolic link or a FIFO is refused with the error for its file. A hard link looks like an
    // ordinary file, so the run succeeds, but it must put a new file at the name instead of
    // writing into the shared one. Trouble at Run.bat comes before the start, trouble at a page
    // after it.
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
        // The apostrophe makes a write through a link show: the page step would turn this into
        // "don t touch".
        WriteBytes(outside, "don't touch");
        CurrentDir here(dir.Path());
        WriteBytes("A.htm", "it's A");
        c.prepare(outside);

        TProject job;

        dodediz::test::GiveSellableSettings(job);
        AddProducts(job, { "A", "B" });
        FakeRunWindow window(job);
        FakeStarter starter;
        // The tool's part: pages where the name is free.
        starter.OnStart = [] {
            // symlink_status looks at the name itself and does not follow a link, so whatever was
            // put there stays for the run to meet.
            if (!fs::exists(fs::symlink_status("B.htm")))
                WriteBytes("B.htm", "it's B");
        };
        TGenerationRun run(job, window, starter);
        // Opening a FIFO can block until someone opens its other end, so a run that did this would
        // hang without a limit.
        test::Deadline deadline(10);
        EXPECT_EQ(ErrorOf([&] { RunToEnd(run); }), c.error);
        EXPECT_EQ(!starter.Started.empty(), c.started);
        EXPECT_EQ(ReadBytes(outside), "don't touch");
    }
}

// A NUL byte in a name from a job file never reaches a file name: the page
// name has a blank there, and the file the name would be cut to is left.
TEST_F(GenerationRun, NulByteInANameNeverNamesAnotherFile)
{
    WriteBytes("my-prvkey.pem", "key's bytes");
    // The length 21 is 13 for "my-prvkey.pem", 1 for the NUL and 7 for " (note)". The NUL becomes
    // a blank next to the one already there, hence two blanks in the page name.
    Job.AddProduct(std::make_unique<TProduct>(std::string("my-prvkey.pem\0 (note)", 21), "id", 1));
    Starter.OnStart = [] { WriteBytes("my-prvkey.pem  (note).htm", "it's"); };
    ASSERT_EQ(Execute(), "<no error>");
    // The apostrophe in this file would be gone if the page name had been cut at the NUL and the
    // run had opened the key file.
    EXPECT_EQ(ReadBytes("my-prvkey.pem"), "key's bytes");
    EXPECT_EQ(ReadBytes("my-prvkey.pem  (note).htm"), "it s");
    EXPECT_EQ(ReadBytes("Run.bat").find('\0'), std::string::npos);
}

// Permission failures, as a user who may not write the folder.
TEST(GenerationRunFailures, AccessDeniedStartsNothing)
{
    TempDir dir;
    // Others may list and enter the folder but not create files in it.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    WriteBytes(dir.File("kept.htm"), "it's");

    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The cases build on each other: the folder stays read-only in the second, which adds a
    // Run.bat without write permission.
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
        // The result comes back as a number: 2 for a wrong error, 3 when a batch was started or a
        // message shown, 0 when all is as expected.
        int status = test::RunUnprivileged([&] {
            CurrentDir here(dir.Path());
            TProject job;
            dodediz::test::GiveSellableSettings(job);
            AddProducts(job, { "kept" });
            FakeRunWindow window(job);
            FakeStarter starter;
            TGenerationRun run(job, window, starter);
            if (ErrorOf([&] { RunToEnd(run); }) != "Access denied")
                return 2;
            return starter.Started.empty() && window.Messages.empty() ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(ReadBytes(dir.File("kept.htm")), "it's") << c.name;
        // The first case has no Run.bat, and none may have been made; where there is one, it must
        // be unchanged.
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
    // The folder is open to all, so Run.bat can be made and the run gets as far as the page. Such
    // a folder would also allow renaming a new file over the page, yet a page without write
    // permission has to be refused.
    fs::permissions(dir.Path(), fs::perms::all);

    int status = test::RunUnprivileged([&] {
        CurrentDir here(dir.Path());
        TProject job;
        dodediz::test::GiveSellableSettings(job);
        AddProducts(job, { "page" });
        FakeRunWindow window(job);
        FakeStarter starter;
        TGenerationRun run(job, window, starter);
        return ErrorOf([&] { RunToEnd(run); }) == "Unable to create file \"page.htm\"" ? 0 : 2;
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
        // Set explicitly, because the umask may have taken write permission away when the file was
        // created.
        chmod(dir.File(page).c_str(), 0666);
    }
    chmod(dir.File("second.htm").c_str(), 0222); // the user may write it but not read it

    int status = test::RunUnprivileged([&] {
        CurrentDir here(dir.Path());
        TProject job;
        dodediz::test::GiveSellableSettings(job);
        AddProducts(job, { "first", "second", "third" });
        FakeRunWindow window(job);
        FakeStarter starter;
        TGenerationRun run(job, window, starter);
        // The error for a page that cannot be read is the same as for one that is missing.
        if (ErrorOf([&] { RunToEnd(run); }) != "Unable to open file \"second.htm\"")
            return 2;
        return window.Messages.empty() ? 0 : 3; // no "All Done !"
    });
    EXPECT_EQ(status, 0);
    // The first page was finished before the second one failed, and that work stays.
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
            // Collects the failed checks; their number becomes the status, so 0 means that all of
            // them held.
            ChildChecks check;
            CurrentDir here(disk);
            {
                TProject job;
                dodediz::test::GiveSellableSettings(job);
                // Two hundred products make a Run.bat of two hundred command lines, too much for
                // the filled disk.
                for (int i = 0; i < 200; ++i)
                    job.AddProduct(std::make_unique<TProduct>("product " + std::to_string(i), "id", 1));
                FakeRunWindow window(job);
                FakeStarter starter;
                TGenerationRun run(job, window, starter);
                full.Fill();
                check.Equal(ErrorOf([&] { RunToEnd(run); }), std::string("Disk Full"), "Run.bat does not fit");
                check.Expect(starter.Started.empty(), "nothing started");
                // The second half needs room again for its page and for its own Run.bat.
                full.MakeRoom();
            }
            {
                // 40960 apostrophes: each byte of the page has to change, so the run cannot leave
                // the file as it is and must write all 40 KB anew.
                const std::string page(std::size_t { 40 } * 1024, '\'');
                WriteBytes("big.htm", page);
                TProject job;
                dodediz::test::GiveSellableSettings(job);
                job.AddProduct(std::make_unique<TProduct>("big", "id", 1));
                FakeRunWindow window(job);
                FakeStarter starter;
                // The disk fills up when the batch starts. Run.bat is already written by then, so
                // the rewriting of the page is what fails.
                starter.OnStart = [&] { full.Fill(); };
                TGenerationRun run(job, window, starter);
                check.Equal(ErrorOf([&] { RunToEnd(run); }), std::string("Stream write error"), "page does not fit");
                // The old page must survive whole, so the new text may not be written over it
                // before it is known to fit.
                check.Equal(ReadBytes("big.htm"), page, "old page byte for byte");
                full.MakeRoom();
            }
            return check.Failures;
        });
        // A status of -1 is passed over and not counted as a failure of that kind of disk.
        if (status != -1) {
            EXPECT_EQ(status, 0) << test::NameOf(kind);
        }
    }
}
