// The interpreter's run as the window sees it: lines of our own tool made
// side by side but reported in line order, lines of other programs run
// alone, and the count of finished lines on DODEDIZ_PROGRESS_FD.
#include "TBatchRunner.h"

#include "TestSupport.h"
#include "platform/posix/TInterpreterStarter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dodediz::batch;
using dodediz::test::BatchInterpreter;
using dodediz::test::Deadline;
using dodediz::test::ReadBytes;
using dodediz::test::TempDir;
using dodediz::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

void WriteProgram(const fs::path& file, const std::string& body)
{
    WriteBytes(file.string(), "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n");
    fs::permissions(file, fs::perms::owner_all);
}

// The counts of the progress records in what the window's end received;
// anything else there fails the test.
std::vector<long> Counts(const std::string& text)
{
    std::vector<long> counts;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(line.size() > 1 && line[0] == dodediz::ProgressMark) << line;
        counts.push_back(std::stol(line.substr(1)));
    }
    return counts;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

using TResult = dodediz::test::TRunResult;

// Starts the interpreter on Run.bat in `workDir` with `fd` open in it as
// descriptor 5 (when given) and DODEDIZ_PROGRESS_FD set to `progress` (when
// not null), as the window starts it.
TResult RunWithProgress(const fs::path& workDir, int fd, const char* progress)
{
    dodediz::test::TProgramRun run;
    run.Argv = { BatchInterpreter(), "Run.bat" };
    run.WorkDir = workDir.string();
    run.Env = { { "PATH", "/usr/bin:/bin" } };
    if (progress)
        run.Env.push_back({ "DODEDIZ_PROGRESS_FD", progress });
    run.OnlyEnvironment = true;
    run.PassAs5 = fd;
    return dodediz::test::RunProgram(run);
}

class TPipe {
public:
    TPipe() { EXPECT_EQ(pipe2(FFds, O_CLOEXEC), 0); }
    ~TPipe()
    {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return FFds[0]; }
    int Write() const { return FFds[1]; }
    void CloseRead() { Close(FFds[0]); }
    void CloseWrite() { Close(FFds[1]); }

private:
    static void Close(int& fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int FFds[2] = { -1, -1 };
};

} // namespace

TEST(Progress, CountsFinishedCommandLinesAndIsNotInherited)
{
    TempDir work;
    WriteProgram(work.Path() / "Ok.exe", "exit 0");
    WriteProgram(work.Path() / "Fd.exe", "if [ -e /proc/$$/fd/5 ]; then echo inherited; else echo closed; fi > fd.txt");
    WriteBytes(work.File("Run.bat"), "Ok.exe\r\n\r\nFd.exe\r\n  \r\nMissing.exe\r\n\r\nOk.exe\r\n");
    TPipe pipe;
    TResult run = RunWithProgress(work.Path(), pipe.Write(), "5");
    pipe.CloseWrite();
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Counts(ReadAll(pipe.Read())), (std::vector<long> { 1, 2, 3, 4 }));
    EXPECT_EQ(ReadBytes(work.File("fd.txt")), "closed\n");
    EXPECT_EQ(run.Out, "");
}

TEST(Progress, ASlowReaderGetsEveryCountAndAGoneOneStopsNothing)
{
    const int lines = 5000;
    std::string batch;
    for (int i = 0; i < lines; ++i)
        batch += "Missing.exe\r\n";
    TempDir work;
    WriteProgram(work.Path() / "Ok.exe", "exit 0");
    Deadline deadline(120);
    {
        SCOPED_TRACE("a small pipe read slowly");
        WriteBytes(work.File("Run.bat"), batch);
        TPipe pipe;
        ASSERT_GE(fcntl(pipe.Write(), F_SETPIPE_SZ, 4096), 4096);
        std::string received;
        std::thread reader([&] {
            char buffer[512];
            for (ssize_t got; (got = read(pipe.Read(), buffer, sizeof buffer)) > 0;) {
                received.append(buffer, static_cast<std::size_t>(got));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        TResult run = RunWithProgress(work.Path(), pipe.Write(), "5");
        pipe.CloseWrite();
        reader.join();
        EXPECT_EQ(run.ExitCode, 127);
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), lines);
        auto counts = Counts(received);
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(counts.front(), 1);
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_EQ(std::set<long>(counts.begin(), counts.end()).size(), counts.size());
        EXPECT_EQ(counts.back(), lines) << "no count is dropped";
    }
    {
        SCOPED_TRACE("reader gone");
        WriteBytes(work.File("Run.bat"), "Ok.exe\r\nOk.exe\r\nOk.exe\r\n");
        TPipe pipe;
        pipe.CloseRead();
        TResult run = RunWithProgress(work.Path(), pipe.Write(), "5");
        EXPECT_EQ(run.ExitCode, 0) << "SIGPIPE is " << SIGPIPE;
        EXPECT_EQ(run.Err, "");
    }
}

// Started by the window's starter, the batch's output and its counts share one
// pipe: the output of each line comes before its count, so the window can
// tell which line said what.
TEST(Progress, EachLinesOutputComesBeforeItsCountThroughTheWindowsStarter)
{
    struct TSeen : dodediz::IBatchListener {
        std::string Text;
        void BatchOutput(std::string_view bytes) override { Text.append(bytes); }
        void LinesFinished(int count) override { Text += "[" + std::to_string(count) + "]"; }
    } seen;
    TempDir work;
    WriteProgram(work.Path() / "Say.exe", "echo \"$1\"; echo \"err $1\" >&2");
    WriteBytes(work.File("Run.bat"), "Say.exe one\r\n\r\nMissing.exe\r\n\r\nSay.exe two\r\n");
    dodediz::test::CurrentDir here(work.Path());
    Deadline deadline(60);
    dodediz::TInterpreterStarter starter(BatchInterpreter());
    auto process = starter.StartBatchFile("Run.bat");
    ASSERT_NE(process, nullptr);
    while (process->OutputHandle() >= 0) {
        pollfd wait { process->OutputHandle(), POLLIN, 0 };
        poll(&wait, 1, 1000);
        process->ReadOutput(seen);
    }
    while (process->GetExitCode() == dodediz::STILL_ACTIVE)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(process->GetExitCode(), 0);
    EXPECT_EQ(seen.Text,
        "one\nerr one\n[1]dodediz-bat: Run.bat, line 3: command not found: \"Missing.exe\"\n[2]two\nerr two\n[3]");
}

TEST(Progress, AValueThatIsNoWritableDescriptorIsIgnored)
{
    TempDir work;
    WriteProgram(work.Path() / "Ok.exe", "echo done");
    WriteBytes(work.File("Run.bat"), "Ok.exe\r\nOk.exe\r\n");
    TPipe pipe;
    // Descriptor 5 is the pipe's reading end here: open, but not for writing.
    for (const char* value : { "", "abc", "1", "2", "0", "-5", "5x", " 5", "99", "99999999999", "5" }) {
        SCOPED_TRACE(value);
        TResult run = RunWithProgress(work.Path(), pipe.Read(), value);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "done\ndone\n");
        EXPECT_EQ(run.Err, "");
    }
}

// Lines of a stand-in for our tool, run through the runner in this process:
// each sleeps a little, notes what it saw, writes its page and reports a
// line of its own.
TEST(LineOrder, InProcessLinesRunSideBySideAndReportInLineOrder)
{
    TempDir work;
    dodediz::test::CurrentDir here(work.Path());
    WriteProgram(work.Path() / "Tool.exe", "exit 99"); // never started
    // Another program: notes how many pages exist when it starts, then
    // leaves a marker that lines after it must see.
    WriteProgram(work.Path() / "Mark.exe", "ls | grep -ci '[.]htm$' >> marks.txt; touch marker");

    struct TLine {
        std::string Page;
        bool Mark = false;
    };
    std::vector<TLine> lines;
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        if (i % 60 == 59) {
            lines.push_back({ "", true });
            continue;
        }
        // Pages repeat, in other letter cases and folders, so that some
        // lines must wait for an earlier one.
        int n = static_cast<int>(random() % 40);
        std::string page = "page" + std::to_string(n) + ".htm";
        if (random() % 3 == 0)
            page = "PAGE" + std::to_string(n) + ".HTM";
        lines.push_back({ page });
    }
    std::string batch;
    std::vector<int> toolLines; // their index in `lines`
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Mark) {
            batch += "Mark.exe\r\n\r\n";
        } else {
            batch += "Tool.exe cert key.pem paypal " + std::to_string(i) + " \"" + lines[i].Page + "\"\r\n\r\n";
            toolLines.push_back(static_cast<int>(i));
        }
    }

    std::mutex mutex;
    std::map<std::string, int> running; // folded page name -> lines on it now
    std::atomic<int> busy = 0, mostBusy = 0;
    std::vector<std::string> problems;
    std::vector<bool> sawMarker(lines.size());
    auto tool = [&](const std::vector<std::string>& args, std::string& messages) {
        if (args.size() != 6)
            return 2;
        int index = std::stoi(args[4]);
        std::string key = args[5];
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int now = ++busy;
        for (int seen = mostBusy; now > seen && !mostBusy.compare_exchange_weak(seen, now);) { }
        {
            std::lock_guard lock(mutex);
            if (running[key]++ > 0)
                problems.push_back("two lines on " + key + " at once");
            sawMarker[static_cast<std::size_t>(index)] = fs::exists("marker");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (index % 7)));
        WriteBytes(args[5], args[4]);
        {
            std::lock_guard lock(mutex);
            --running[key];
        }
        --busy;
        messages = "line " + args[4] + "\n";
        return index % 5;
    };
    WriteBytes(work.File("Run.bat"), batch);
    TBatchOptions options;
    options.Jobs = 4;
    options.ToolFile = (work.Path() / "Tool.exe").string();
    options.Tool = tool;
    TPipe pipe;
    int progressFd = dup(pipe.Write());
    options.Progress = dodediz::TProgressWriter(progressFd);
    std::ostringstream errors;
    TBatchRunner runner(TProgramLookup(work.Path().string(), "", "/usr/bin:/bin"), errors, std::move(options));
    int exitCode = runner.RunFile("Run.bat");
    close(progressFd);
    pipe.CloseWrite();

    EXPECT_EQ(problems, std::vector<std::string>());
    EXPECT_GT(mostBusy.load(), 1);
    EXPECT_LE(mostBusy.load(), 4);
    std::string expected;
    for (int index : toolLines)
        expected += "line " + std::to_string(index) + "\n";
    EXPECT_EQ(errors.str(), expected);
    EXPECT_EQ(exitCode, lines.back().Mark ? 0 : static_cast<int>(lines.size() - 1) % 5);

    // Each Mark.exe started after every earlier line had written its page,
    // and every later line saw its marker.
    std::vector<std::string> marks;
    std::set<std::string> pagesSoFar;
    bool marked = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Mark) {
            marks.push_back(std::to_string(pagesSoFar.size()));
            marked = true;
            continue;
        }
        pagesSoFar.insert(lines[i].Page);
        EXPECT_EQ(sawMarker[i], marked) << "line " << i;
    }
    std::string expectedMarks;
    for (const auto& mark : marks)
        expectedMarks += mark + "\n";
    EXPECT_EQ(ReadBytes(work.File("marks.txt")), expectedMarks);

    auto counts = Counts(ReadAll(pipe.Read()));
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), static_cast<long>(lines.size()));
}

// Whoever starts the interpreter may hand it a standard error and a
// progress descriptor set non-blocking: a full pipe is then waited for, not
// given up on, so a slow reader still gets every line and every count.
TEST(Progress, NonBlockingDescriptorsLoseNothing)
{
    const int lines = 3000;
    std::string batch;
    for (int i = 0; i < lines; ++i)
        batch += "Missing" + std::to_string(i) + ".exe\r\n";
    TempDir work;
    WriteBytes(work.File("Run.bat"), batch);
    Deadline deadline(120);
    TPipe errors, progress;
    for (const TPipe* pipe : { &errors, &progress }) {
        ASSERT_GE(fcntl(pipe->Write(), F_SETPIPE_SZ, 4096), 4096);
        ASSERT_EQ(fcntl(pipe->Write(), F_SETFL, fcntl(pipe->Write(), F_GETFL) | O_NONBLOCK), 0);
    }
    const std::string interpreter = BatchInterpreter();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (dup2(errors.Write(), 2) != 2 || dup2(progress.Write(), 5) != 5 || chdir(work.Path().c_str()) != 0)
            _exit(250);
        setenv("DODEDIZ_PROGRESS_FD", "5", 1);
        setenv("PATH", "/usr/bin:/bin", 1);
        execl(interpreter.c_str(), interpreter.c_str(), "Run.bat", static_cast<char*>(nullptr));
        _exit(127);
    }
    errors.CloseWrite();
    progress.CloseWrite();
    // Both read slowly, in small pieces, until the interpreter closes them.
    std::string errorText, progressText;
    std::vector<pollfd> waits { { errors.Read(), POLLIN, 0 }, { progress.Read(), POLLIN, 0 } };
    std::string* texts[] = { &errorText, &progressText };
    while (waits[0].fd >= 0 || waits[1].fd >= 0) {
        poll(waits.data(), waits.size(), 1000);
        for (std::size_t i = 0; i < waits.size(); ++i) {
            if (waits[i].fd < 0 || waits[i].revents == 0)
                continue;
            char buffer[256];
            const ssize_t got = read(waits[i].fd, buffer, sizeof buffer);
            if (got <= 0)
                waits[i].fd = -1;
            else
                texts[i]->append(buffer, static_cast<std::size_t>(got));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127) << status;

    std::string expected;
    for (int i = 0; i < lines; ++i)
        expected += "dodediz-bat: Run.bat, line " + std::to_string(i + 1) + ": command not found: \"Missing"
            + std::to_string(i) + ".exe\"\n";
    EXPECT_EQ(errorText, expected);
    std::vector<long> all(lines);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(Counts(progressText), all);
}
