// The interpreter run as the window runs it: `dodediz-bat Run.bat` in a
// working directory, with stand-in tools that record what they receive.
#include "generate/PaymentCommandLine.h"
#include "job/AmountText.h"
#include "job/TProduct.h"
#include "job/TProject.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dodediz;
using dodediz::test::BatchInterpreter;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

using dodediz::test::TRunResult;

// Starts `interpreter args...` in `workDir` with only PATH in its
// environment, and collects its output in files outside `workDir`, so the
// working directory holds only what the batch made.
TRunResult RunInterpreter(const std::string& interpreter, const fs::path& workDir, const std::vector<std::string>& args,
    const std::string& path = "")
{
    dodediz::test::TProgramRun run;
    // The name the program sees as its own is fixed, while the file that is started comes from
    // Program, so the interpreter cannot learn its folder from its first argument.
    run.Argv = { "dodediz-bat" };
    run.Argv.insert(run.Argv.end(), args.begin(), args.end());
    run.Program = interpreter;
    run.WorkDir = workDir.string();
    run.Env = { { "PATH", path } };
    run.OnlyEnvironment = true;
    return dodediz::test::RunProgram(run);
}

TRunResult RunBatch(const fs::path& workDir, const std::string& batch, const std::string& path = "")
{
    WriteBytes((workDir / "Run.bat").string(), batch);
    return RunInterpreter(BatchInterpreter(), workDir, { "Run.bat" }, path);
}

// One start of a stand-in tool: which one it was and its arguments.
struct TCall {
    std::string Tag;
    std::vector<std::string> Args;

    // Lets whole vectors of calls be compared in one check.
    bool operator==(const TCall&) const = default;
};

// Without this, googletest would print a call that differs as raw bytes.
std::ostream& operator<<(std::ostream& out, const TCall& call)
{
    out << call.Tag << testing::PrintToString(call.Args);
    return out;
}

// A stand-in tool: a script that appends its tag, its argument count and
// its arguments (one a line) to `record`, then runs `extra`.
void WriteStandIn(const fs::path& file, const std::string& tag, const fs::path& record, const std::string& extra = "")
{
    fs::create_directories(file.parent_path());
    // The script sets its own PATH because the batch may run with an empty one. A call of "tool"
    // with a and b adds the lines tool, 2, a, b. The tag and the record's path stand in single
    // quotes, so neither may hold one.
    WriteBytes(file.string(),
        "#!/bin/sh\nPATH=/usr/bin:/bin\n{ printf '%s\\n' '" + tag + "' \"$#\"; printf '%s\\n' \"$@\"; } >> '"
            + record.string() + "'\n" + extra + "\n");
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

// What a stand-in writes as the page named by its last argument.
const std::string PageText = "<p>It's the seller's page</p>\n";
// The empty loop walks through the arguments and leaves the last one in $last. PageText goes
// between double quotes in the script, so its apostrophe is harmless, but a dollar sign,
// backquote, backslash or double quote in it would be read by the shell.
const std::string WritePage = "for last; do :; done; printf '%s' \"" + PageText + "\" > \"$last\"";

// The reverse of what WriteStandIn's script records. It takes exactly as many lines as the count
// says, so each call must have at least one argument: with none the script still writes an empty
// line, which would be read as the next tag. An argument must not hold a line feed.
std::vector<TCall> ReadCalls(const fs::path& record)
{
    std::vector<TCall> calls;
    // The record is made by the first call, so a missing file means that no tool ran.
    if (!fs::exists(record))
        return calls;
    std::istringstream in(ReadBytes(record.string()));
    std::string tag, count;
    while (std::getline(in, tag) && std::getline(in, count)) {
        TCall call { tag, {} };
        for (int i = 0; i < std::stoi(count); ++i) {
            std::string arg;
            std::getline(in, arg);
            call.Args.push_back(arg);
        }
        calls.push_back(call);
    }
    return calls;
}

// A set, because the order in which a folder is listed has no meaning and the tests compare it
// with a set they built.
std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The value as the tool must receive it: quotes and line breaks of the
// value became blanks on the line; percent signs come back single.
std::string Received(std::string value, const std::string& alsoBlank = "")
{
    // Each character is replaced by one blank and none is dropped, so a CR and LF together become
    // two blanks. With "\\/:" as the extra characters, "folder/name\back:colon" becomes "folder
    // name back colon", as a page's name needs.
    for (char& c : value) {
        if (c == '"' || c == '\r' || c == '\n' || alsoBlank.find(c) != std::string::npos)
            c = ' ';
    }
    return value;
}

// Takes products and settings through the real BuildCommandLine, the batch file and the
// interpreter, and compares what the tool received with values worked out here by Received. If the
// quoting on one side and the splitting on the other disagree, the arguments differ or an
// unexpected file appears.
TEST(BatchRun, HostileValuesReachTheToolAsPlainText)
{
    // Names that a shell would act on, or that the Windows interpreter
    // would read specially outside quotes.
    const std::vector<TProduct> products {
        { "$(touch pwned)", "$(id)", 19.95 },
        { "`touch pwned`", "`id`", 1 },
        { "a; touch pwned", "x;y", 2.5 },
        { "a & touch pwned", "a&&b", 3 },
        { "a | touch pwned", "a||b", 4 },
        { "> pwned", "< /etc/passwd", 5 },
        { "^& touch pwned ^", "^^", 6 },
        { "%PATH% and %%PATH%%", "%1 %~dp0", 7 },
        { "100% cotton", "50%", 8 },
        { "he said \"hi\"", "\"quoted\"", 9 },
        { "two\r\nlines\rand\nmore", "id\r\n", 10 },
        { "folder/name\\back:colon", "C:\\x/y:z", 11 },
        { "caf\xC3\xA9 \xE9\xFF na\xC3\xAFve", "\xC3\x9C", 12 },
        { "  tabs\tand  blanks  ", " ", 13 },
        { "'single' ${HOME} $HOME * ? [a] ~ !!", "*", 14 },
        { "", "", 0 },
    };
    struct Settings {
        const char* what;
        std::string user, certId, location, currency, returnUrl, cancelUrl;
        bool shipping;
    };
    const Settings settingsRows[] = {
        { "hostile settings", "$(touch pwned)@example.com", "`touch pwned`;\"x", "^|&", "%USERPROFILE%",
            "https://example.com/ok?a=1&b=2|x>y", "C:\\cancel\\ \r\n%", true },
        { "empty settings", "", "", "", "", "", "", false },
    };

    for (const auto& settings : settingsRows) {
        SCOPED_TRACE(settings.what);
        // The record lies in a second folder, so the listing of the working directory shows only
        // what the batch itself put there.
        TempDir work, records;
        fs::path record = records.Path() / "calls";
        WriteStandIn(work.Path() / "Dodediz.exe", "tool", record, WritePage);

        TProject job;
        job.SetPayPalUsername(settings.user);
        job.SetCertId(settings.certId);
        job.SetLocation(settings.location);
        job.SetCurrency(settings.currency);
        job.SetReturnUrl(settings.returnUrl);
        job.SetCancelUrl(settings.cancelUrl);
        job.SetShipping(settings.shipping);

        std::string batch;
        std::vector<TCall> expected;
        // Starts with the two files the test places itself; the page of each product is added
        // below.
        std::set<std::string> expectedFiles { "Run.bat", "Dodediz.exe" };
        for (const auto& product : products) {
            // The empty line after each command gives the batch the same shape as one from a
            // generation run.
            batch += BuildCommandLine(product, job) + "\r\n\r\n";
            std::string page = Received(product.GetName(), "\\/:") + ".htm";
            // One argument for each of the three key files, one for all the button's fields and
            // one for the page. The commas and blanks inside the fields must not split them. The
            // shipping flag is inverted on the way, so true becomes no_shipping=0, and a blank
            // follows "return=".
            expected.push_back({ "tool",
                { "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt",
                    "cmd=_xclick,business=" + Received(settings.user) + ",item_name=" + Received(product.GetName())
                        + ",item_number=" + Received(product.GetId()) + ",amount=" + AmountToText(product.GetAmount())
                        + ",currency_code=" + Received(settings.currency) + ",lc=" + Received(settings.location)
                        + ",cert_id=" + Received(settings.certId) + ",no_shipping=" + (settings.shipping ? "0" : "1")
                        + ",no_note=1,return= " + Received(settings.returnUrl)
                        + ",cancel_return=" + Received(settings.cancelUrl) + ",bn=PP-BuyNowBF",
                    page } });
            expectedFiles.insert(page);
        }

        TRunResult run = RunBatch(work.Path(), batch);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        auto calls = ReadCalls(record);
        // The loop below uses one index for calls, expected and products, so it may start only if
        // the counts agree.
        ASSERT_EQ(calls.size(), expected.size());
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i], expected[i])
                << "product " << i << ": " << testing::PrintToString(products[i].GetName());

        // Every page is where the window will look for it, and nothing else
        // appeared: no "pwned", no file from a redirection.
        EXPECT_EQ(FilesIn(work.Path()), expectedFiles);
        // PageFileName is the program's own rule for the page, while the file was named by the
        // argument that reached the tool; reading the text back shows that both give the same
        // name.
        for (const auto& product : products)
            EXPECT_EQ(ReadBytes(work.File(PageFileName(product))), PageText);
    }
}

TEST(BatchRun, AFileTheKernelCannotRunIsNotHandedToAShell)
{
    // An executable text without "#!": a shell would run it line by line.
    TempDir work;
    // The kernel refuses such a text as a program. Some ways of starting programs then hand it to
    // a shell, which would create "pwned".
    WriteBytes(work.File("Dodediz.exe"), "touch pwned\n");
    fs::permissions(work.File("Dodediz.exe"), fs::perms::owner_all);

    // The PATH lets a shell find touch; with an empty one the test could pass although a shell had
    // run the file.
    TRunResult run = RunBatch(work.Path(), "Dodediz.exe \"a\"\r\n\r\n", "/usr/bin:/bin");
    // By shell convention 126 means found but not runnable, while 127 means not found.
    EXPECT_EQ(run.ExitCode, 126);
    EXPECT_NE(run.Err.find("Dodediz.exe"), std::string::npos) << run.Err;
    EXPECT_EQ(FilesIn(work.Path()), (std::set<std::string> { "Run.bat", "Dodediz.exe" }));
}

TEST(BatchRun, LookupOrderWithTheInterpreterInItsOwnFolder)
{
    struct Tool {
        const char* folder; // W working directory, O own folder, P PATH
        const char* name;
        bool executable;
    };
    struct Case {
        const char* what;
        std::vector<Tool> tools;
        const char* ran; // the folder whose tool ran, "" for none
    };
    const Case cases[] = {
        { "working directory first",
            { { "W", "Helper.exe", true }, { "O", "helper", true }, { "P", "Helper.exe", true } }, "W" },
        { "then beside the interpreter", { { "O", "helper", true }, { "P", "Helper.exe", true } }, "O" },
        { "then PATH", { { "P", "helper", true } }, "P" },
        { "letter case ignored", { { "W", "helper.EXE", true }, { "O", "helper", true } }, "W" },
        { "non-executable file ignored", { { "W", "Helper.exe", false }, { "P", "helper", true } }, "P" },
        { "not found", { { "W", "Helper.exe", false } }, "" },
    };
    // A program other than our tool: "dodediz" beside the interpreter is
    // our tool itself and runs inside it (BatchRunInProcess).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root, records;
        fs::path record = records.Path() / "calls";
        fs::path folders[] = { root.Path() / "work", root.Path() / "own", root.Path() / "path" };
        for (const auto& folder : folders)
            fs::create_directory(folder);
        // A copy, not a link: the interpreter finds its folder through
        // /proc/self/exe, which names the file itself.
        fs::path interpreter = folders[1] / "dodediz-bat";
        fs::copy_file(BatchInterpreter(), interpreter);
        for (const auto& tool : c.tools) {
            std::string key = tool.folder;
            fs::path folder = folders[key == "W" ? 0 : key == "O" ? 1 : 2];
            WriteStandIn(folder / tool.name, key, record);
            if (!tool.executable)
                fs::permissions(folder / tool.name, fs::perms::owner_read | fs::perms::owner_write);
        }
        WriteBytes((folders[0] / "Run.bat").string(), "Helper.exe arg\r\n\r\n");

        TRunResult run = RunInterpreter(interpreter.string(), folders[0], { "Run.bat" }, folders[2].string());
        auto calls = ReadCalls(record);
        if (*c.ran) {
            EXPECT_EQ(run.ExitCode, 0) << run.Err;
            EXPECT_EQ(calls, (std::vector<TCall> { { c.ran, { "arg" } } }));
        } else {
            EXPECT_EQ(run.ExitCode, 127);
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST(BatchRun, UnknownCommandIsReportedAndTheNextLineRuns)
{
    TempDir work, records;
    fs::path record = records.Path() / "calls";
    WriteStandIn(work.Path() / "Dodediz.exe", "tool", record);

    TRunResult run = RunBatch(work.Path(), "Dodediz.exe one\r\n\r\nMissing.exe two\r\n\r\nDodediz.exe three\r\n\r\n");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadCalls(record), (std::vector<TCall> { { "tool", { "one" } }, { "tool", { "three" } } }));
    EXPECT_EQ(run.Err, "dodediz-bat: Run.bat, line 3: command not found: \"Missing.exe\"\n");
    EXPECT_EQ(run.Out, "");
}

TEST(BatchRun, AProgramThatAnEarlierLineMadeIsFoundAndOneItRemovedIsNot)
{
    TempDir work, records;
    fs::path record = records.Path() / "calls";
    // Make.exe writes the stand-in "Later.EXE"; Drop.exe removes it.
    WriteStandIn(work.Path() / "make", "make", record,
        "printf '#!/bin/sh\\necho later \"$*\" >> " + record.string() + "\\n' > Later.EXE; chmod 700 Later.EXE");
    WriteStandIn(work.Path() / "drop", "drop", record, "rm Later.EXE");
    std::string batch = "later.exe 0\r\nMake.exe\r\nlater.exe 1\r\nLATER.exe 2\r\nDrop.exe\r\nlater.exe 3\r\n";
    TRunResult run = RunBatch(work.Path(), batch, "/usr/bin:/bin");
    // The last command is the one that Drop.exe made impossible to find, so its 127 becomes the
    // code of the whole run.
    EXPECT_EQ(run.ExitCode, 127);
    EXPECT_EQ(run.Err,
        "dodediz-bat: Run.bat, line 1: command not found: \"later.exe\"\n"
        "dodediz-bat: Run.bat, line 6: command not found: \"later.exe\"\n");
    // Each stand-in notes its tag and its argument count (and an empty line
    // for no arguments); Later.EXE notes its arguments.
    EXPECT_EQ(ReadBytes(record.string()), "make\n0\n\nlater 1\nlater 2\ndrop\n0\n\n");
}

TEST(BatchRun, LinesThatAreRefusedAndTheRunGoesOn)
{
    struct Case {
        const char* what;
        std::string line;
        const char* message;
    };
    const Case cases[] = {
        { "a NUL byte cannot reach the tool", std::string("Dodediz.exe \"a\0b\"", 17), "NUL byte" },
        { "another batch file", "Other.bat x", "another batch file" },
        { "a name that is only a path", "\"\" x", "command not found" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work, records;
        fs::path record = records.Path() / "calls";
        WriteStandIn(work.Path() / "Dodediz.exe", "tool", record);
        WriteStandIn(work.Path() / "Other.bat", "other", record);

        TRunResult run = RunBatch(work.Path(), c.line + "\r\n\r\nDodediz.exe next\r\n\r\n");
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(ReadCalls(record), (std::vector<TCall> { { "tool", { "next" } } }));
        EXPECT_NE(run.Err.find("Run.bat, line 1: "), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    }
}

TEST(BatchRun, ExitCodeIsTheLastCommands)
{
    struct Case {
        const char* what;
        std::string batch;
        int exitCode;
    };
    // Only the last command that was tried counts: blank lines after it change nothing, and a
    // batch without commands gives 0. The command for 255 has no line end, so a last line without
    // one must run too. The signal row expects 128 + 15 = 143.
    const Case cases[] = {
        { "last succeeds after a failure", "Fail3.exe\r\n\r\nOk.exe\r\n\r\n", 0 },
        { "last fails", "Ok.exe\r\n\r\nFail3.exe\r\n\r\n", 3 },
        { "exit code 255", "Fail255.exe", 255 },
        { "last cannot be found", "Ok.exe\r\nMissing.exe\r\n", 127 },
        { "killed by a signal", "Ok.exe\r\nKilled.exe\r\n", 128 + SIGTERM },
        { "blank lines after the last command", "Fail3.exe\r\n\r\n  \r\n\t\r\n", 3 },
        { "empty batch", "", 0 },
        { "only blank lines", "\r\n\r\n \r\n", 0 },
    };
    // All cases share this folder, since the tools change nothing in it and RunBatch writes
    // Run.bat anew each time.
    TempDir work;
    // The files are in lower case while the batches write Ok.exe or Fail3.exe, so these runs also
    // need the search to ignore letter case.
    const std::pair<const char*, const char*> tools[] = {
        { "ok.exe", "exit 0" },
        { "fail3.exe", "exit 3" },
        { "fail255.exe", "exit 255" },
        { "killed.exe", "kill -TERM $$" },
    };
    for (const auto& [name, body] : tools) {
        WriteBytes(work.File(name), std::string("#!/bin/sh\n") + body + "\n");
        fs::permissions(work.File(name), fs::perms::owner_all);
    }
    for (const auto& c : cases) {
        TRunResult run = RunBatch(work.Path(), c.batch);
        EXPECT_EQ(run.ExitCode, c.exitCode) << c.what << "\n" << run.Err;
    }
}

TEST(BatchRun, ProgramsStartWithDefaultSignalsWhateverTheInterpretersParentSetUp)
{
    // An ignored SIGCHLD survives exec: the system would reap the lines'
    // programs before the interpreter waits for them. Ignored and blocked
    // signals would reach each program too, which then could not be
    // stopped or would not see its children end.
    TempDir work;
    WriteBytes(work.File("fail3.exe"), "#!/bin/sh\nexit 3\n");
    fs::permissions(work.File("fail3.exe"), fs::perms::owner_all);
    WriteBytes(work.File("Run.bat"), "grep -E \"^Sig(Blk|Ign):\" /proc/self/status\r\n\r\nFail3.exe\r\n");
    dodediz::test::TProgramRun run;
    run.Argv = { "dodediz-bat", "Run.bat" };
    run.Program = BatchInterpreter();
    run.WorkDir = work.Path().string();
    run.Env = { { "PATH", "/usr/bin:/bin" } };
    run.OnlyEnvironment = true;
    run.IgnoredSignals = { SIGCHLD, SIGINT, SIGQUIT, SIGPIPE, SIGHUP };
    run.BlockedSignals = { SIGTERM, SIGUSR1, SIGCHLD, SIGALRM };

    const TRunResult result = dodediz::test::RunProgram(run);
    EXPECT_EQ(result.ExitCode, 3) << result.Err;
    EXPECT_EQ(result.Err, "");
    // The signals 1 to 31: the C library starts a program with its own two
    // above them ignored.
    constexpr unsigned long long Standard = (1ULL << 31) - 1;
    std::istringstream lines(result.Out);
    std::string name, mask;
    std::map<std::string, unsigned long long> masks;
    while (lines >> name >> mask)
        masks[name] = std::stoull(mask, nullptr, 16) & Standard;
    EXPECT_EQ(masks, (std::map<std::string, unsigned long long> { { "SigBlk:", 0 }, { "SigIgn:", 0 } })) << result.Out;
}

TEST(BatchRun, BatchFileThatCannotBeRead)
{
    TempDir work;
    fs::create_directory(work.Path() / "Folder.bat");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { { "Run.bat" }, 1, "cannot read batch file \"Run.bat\": No such file or directory" },
        { { "Folder.bat" }, 1, "cannot read batch file \"Folder.bat\": Is a directory" },
        { {}, 2, "usage: dodediz-bat BATCHFILE" },
        { { "a.bat", "b.bat" }, 2, "usage: dodediz-bat BATCHFILE" },
    };
    for (const auto& c : cases) {
        TRunResult run = RunInterpreter(BatchInterpreter(), work.Path(), c.args);
        EXPECT_EQ(run.ExitCode, c.exitCode) << testing::PrintToString(c.args);
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

TEST(BatchRun, OutputIsTheToolsOnlyAndCommandsRunOneAfterAnother)
{
    // Each command takes a while and notes its start and end: a command
    // started before the previous one ended shows up as interleaved lines.
    TempDir work, records;
    fs::path log = records.Path() / "log";
    // The log takes the order of events, while the two echo lines at the end give each stream
    // something to carry. The sleep makes an overlap visible: a second command started too early
    // would write "start 2" before "end 1".
    WriteBytes(work.File("Step.exe"),
        "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"start $1\" >> '" + log.string() + "'\nsleep 0.2\necho \"end $1\" >> '"
            + log.string() + "'\necho \"out $1\"\necho \"err $1\" >&2\n");
    fs::permissions(work.File("Step.exe"), fs::perms::owner_all);

    TRunResult run = RunBatch(work.Path(), "Step.exe 1\r\n\r\nStep.exe 2\r\n\r\nStep.exe 3\r\n\r\n");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(ReadBytes(log.string()), "start 1\nend 1\nstart 2\nend 2\nstart 3\nend 3\n");
    // Nothing echoed, nothing added: exactly what the commands wrote.
    EXPECT_EQ(run.Out, "out 1\nout 2\nout 3\n");
    // Standard error is compared in full as well, so a run without problems must not add any
    // message of its own.
    EXPECT_EQ(run.Err, "err 1\nerr 2\nerr 3\n");
}

TEST(BatchRun, TheBatchIsReadOnceAtTheStart)
{
    // The first command rewrites Run.bat, as a second generation run could;
    // the run goes on with the lines it started with.
    TempDir work, records;
    fs::path record = records.Path() / "calls";
    // The redirection empties and rewrites the same file while the interpreter is running. It
    // reaches the batch by its plain name because the tool runs in the batch's working directory.
    WriteStandIn(work.Path() / "Dodediz.exe", "tool", record, "printf 'Dodediz.exe other\\r\\n' > Run.bat");

    TRunResult run = RunBatch(work.Path(), "Dodediz.exe one\r\n\r\nDodediz.exe two\r\n\r\n");
    EXPECT_EQ(run.ExitCode, 0);
    // An interpreter that went back to the file for its next line would miss "two" or run "other"
    // instead.
    EXPECT_EQ(ReadCalls(record), (std::vector<TCall> { { "tool", { "one" } }, { "tool", { "two" } } }));
}

} // namespace
