/*
 * Gives the tests their surroundings: time limits, temporary folders, changed environments, child
 * processes and full disks. Most helpers are scope objects that change something of the process
 * and put it back in their destructor. RunProgram exists once for Windows and once for POSIX; both
 * send the program's output to files in a TempDir and read them after it has ended. Bodies that
 * need another user or a small disk run in a forked child, from which only an exit status returns.
 * RunWithFullDisk gives a test body one interface for both kinds of full disk.
 */
#include "TestSupport.h"

#include "platform/TSafeFile.h"
#include "platform/TWriteFailure.h"

#include "base/EDodedizError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/windows/WindowsText.h"

#include <map>

#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace dodediz::test {

#ifdef _WIN32
namespace {

// One deadline at a time, as with alarm(): a watcher thread ends the
// process when it passes.
std::mutex DeadlineMutex;
// Tells the watcher thread that DeadlineAt has changed and must be read again.
std::condition_variable DeadlineChanged;
// The largest time point stands for no deadline. Read and written under DeadlineMutex.
std::chrono::steady_clock::time_point DeadlineAt = std::chrono::steady_clock::time_point::max();

void WatchDeadline()
{
    // A local static is set up once, even with several threads calling, so the process gets a
    // single watcher thread however many deadlines are made.
    static const bool started = [] {
        std::thread([] {
            std::unique_lock lock(DeadlineMutex);
            for (;;) {
                // Checked before each wait and with the lock held, so a new deadline, a passed one
                // and a spurious wake-up all go through the same test.
                if (std::chrono::steady_clock::now() >= DeadlineAt) {
                    std::fputs("deadline passed: the test hung\n", stderr);
                    // Ends at once without running destructors or exit handlers, which could block
                    // on whatever is hanging.
                    std::_Exit(124);
                }
                // The mutex is released while the thread sleeps, which lets a Deadline change the
                // time.
                DeadlineChanged.wait_until(lock, DeadlineAt);
            }
        }).detach();
        return true;
    }();
    (void)started;
}

} // namespace

Deadline::Deadline(unsigned seconds)
{
    WatchDeadline();
    std::lock_guard lock(DeadlineMutex);
    // Replaces a deadline that is still set; they do not nest. The thread may be asleep until the
    // old time, hence the notification.
    DeadlineAt = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    DeadlineChanged.notify_all();
}

Deadline::~Deadline()
{
    std::lock_guard lock(DeadlineMutex);
    DeadlineAt = std::chrono::steady_clock::time_point::max();
    DeadlineChanged.notify_all();
}
#else
Deadline::Deadline(unsigned seconds)
{
    // The default action of SIGALRM ends the process, so a handler or an ignored signal left from
    // before must not stay in force. alarm() also replaces an earlier alarm.
    std::signal(SIGALRM, SIG_DFL);
    alarm(seconds);
}

Deadline::~Deadline()
{
    alarm(0);
}
#endif

TempDir::TempDir()
{
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("dodediz-test-" + std::to_string(random()));
        // False means the name is already taken, and another random one is tried. Any other
        // failure throws from here.
        if (std::filesystem::create_directory(candidate)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken its own rights to the folder away, which would keep remove_all from
    // emptying it. Errors are ignored because a destructor must not throw.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FPath, ignored);
}

CurrentDir::CurrentDir(const std::filesystem::path& dir)
    : FOld(std::filesystem::current_path())
{
    // The old folder was saved in the initializer, before this change. The current folder belongs
    // to the whole process, so other threads see the change too.
    std::filesystem::current_path(dir);
}

CurrentDir::~CurrentDir()
{
    std::error_code ignored;
    std::filesystem::current_path(FOld, ignored);
}

TSharedCopies::TSharedCopies()
{
    namespace fs = std::filesystem;
    // Lets other users list and enter the folder, while only the owner can add or remove files.
    fs::permissions(FDir.Path(),
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
}

std::string TSharedCopies::Add(const std::string& fileName, bool program, const std::string& name)
{
    namespace fs = std::filesystem;
    // Without a name the copy keeps the file's own: "/build/bin/tool" becomes "tool" in the shared
    // folder. A second file of the same name replaces the first.
    const fs::path copy = FDir.Path() / (name.empty() ? fs::path(fileName).filename() : fs::path(name));
    fs::copy_file(fileName, copy, fs::copy_options::overwrite_existing);
    // The original's mode may keep everyone else out (a build made under umask 077).
    const fs::perms readable
        = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    // Sets the mode outright: 0644 for a plain file, 0755 for a program.
    fs::permissions(
        copy, program ? readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec : readable);
    return copy.string();
}

std::string BinDir()
{
    const char* dir = std::getenv("DODEDIZ_BIN_DIR");
    // An empty value counts as not set; it would otherwise make paths that start at the root
    // folder.
    if (!dir || !*dir)
        throw std::runtime_error("DODEDIZ_BIN_DIR is not set");
    return dir;
}

std::string BatchInterpreter()
{
    return BinDir() + "/dodediz-bat";
}

// Names the stage at which an atomic write failed, as text that a test can compare; "none" means
// the write succeeded. Exceptions other than EFileError pass through.
std::string StageOf(const std::string& fileName, const std::string& bytes)
{
    try {
        WriteFileAtomically(fileName, bytes);
    } catch (const EFileError& e) {
        return e.GetStage() == TFileStage::Create ? "Create" : "Write";
    }
    return "none";
}

// Returns the message of an EDodedizError thrown by the action. Other exceptions are not caught
// and reach the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDodedizError& e) {
        return e.Message();
    }
    return "<no error>";
}

namespace {

void SetVariable(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    // On Windows setting an empty value removes the variable, so "unset" and "set to empty" have
    // the same effect here.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

} // namespace

TScopedEnvironment::TScopedEnvironment(const std::vector<TEnvChange>& changes)
{
    for (const auto& [name, value] : changes) {
        const char* old = std::getenv(name.c_str());
        // Saved before the change and copied into a string, as the pointer from getenv may not
        // outlive a later change. No value records that the variable was not set.
        FOld.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        SetVariable(name, value);
    }
}

TScopedEnvironment::~TScopedEnvironment()
{
    // Undone backwards so that a name changed twice ends at its first value. With A=0 changed to 1
    // and then 2, FOld holds 0 and 1; going back sets 1 and then 0.
    for (auto it = FOld.rbegin(); it != FOld.rend(); ++it)
        SetVariable(it->first, it->second);
}

bool RunsUnderWine()
{
#ifdef _WIN32
    // Wine's own ntdll tells its version; Windows' has no such function.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

std::string ReadBytes(const std::string& fileName)
{
    // Binary mode keeps line ends as they are in the file, which lets tests compare exact bytes.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + fileName);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteBytes(const std::string& fileName, const std::string& bytes)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    // A file that could not be opened leaves the stream failed, so the check after the write
    // reports that too.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + fileName);
}

#ifdef _WIN32
// Programs started on Windows: the command line quoted as the C runtime
// splits it again, the output in files, the environment as a block.
namespace {

// One argument as CommandLineToArgvW reads it back: quotes around it when
// it has a blank or a quote, a backslash doubled before a quote.
std::wstring QuotedArgument(const std::wstring& arg)
{
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    for (auto it = arg.begin();; ++it) {
        // Backslashes are counted as a run, because what they mean depends on the character that
        // follows them.
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        // The run is doubled and one more backslash escapes the quote itself: one backslash before
        // a quote becomes three. Before any other character backslashes stand for themselves.
        if (*it == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        quoted.push_back(*it);
    }
    quoted.push_back(L'"');
    return quoted;
}

// Orders names without regard to case, so that a change to PATH replaces an inherited Path instead
// of adding a second entry.
struct TNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

// The environment block the program gets: ours (unless it gets only its
// own) with the run's changes, sorted by name as Windows keeps it.
std::wstring EnvironmentBlock(const TProgramRun& run)
{
    std::map<std::wstring, std::wstring, TNameLess> variables;
    if (!run.OnlyEnvironment) {
        wchar_t* strings = GetEnvironmentStringsW();
        // The block is a row of strings, each ended by a null, with an empty string at its end.
        for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // The search starts at the second character because Windows keeps entries whose name
            // begins with an equals sign: "=C:=C:\work" has the name "=C:".
            const std::size_t equals = text.find(L'=', 1);
            if (equals != std::wstring::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : run.Env) {
        // A change without a value removes the variable from what the program inherits.
        if (value)
            variables[WideFromUtf8(name)] = WideFromUtf8(*value);
        else
            variables.erase(WideFromUtf8(name));
    }
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L'=' + value + L'\0';
    // Each entry brought its own null; this further one ends the block.
    block += L'\0';
    return block;
}

// Text output with CR LF line ends read as text: each CR LF is a line feed.
std::string TextOf(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    // "a\r\nb" becomes "a\nb". A carriage return without a line feed after it is kept, also as the
    // last byte.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n')
            text.push_back(bytes[i]);
    return text;
}

HANDLE InheritableFile(const std::string& fileName, DWORD access, DWORD disposition)
{
    // TRUE makes the handle inheritable, which a child needs to use it as a standard stream. On
    // failure the result is INVALID_HANDLE_VALUE, which the caller checks.
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    return CreateFileW(WideFromUtf8(fileName).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TRunResult RunProgram(const TProgramRun& run)
{
    // Requests that cannot be met here throw instead of being dropped, so a test does not pass
    // without the conditions it asked for.
    if (run.Unprivileged || run.PassAs5 >= 0 || !run.IgnoredSignals.empty() || !run.BlockedSignals.empty())
        throw std::runtime_error("RunProgram: no other user, no passed descriptor and no signals on Windows");
    TempDir outputs;
    const std::string outFile = outputs.File("out"), errFile = outputs.File("err");
    // Without input the program reads from the null device and meets the end of its input at once.
    const std::string inFile = run.Input ? outputs.File("in") : std::string("NUL");
    if (run.Input)
        WriteBytes(inFile, *run.Input);
    TRunResult result;
    {
        HANDLE out = InheritableFile(outFile, GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE err = InheritableFile(errFile, GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE null = InheritableFile(inFile, GENERIC_READ, OPEN_EXISTING);
        std::wstring commandLine;
        // Joined with one blank between arguments: the first adds none, as the line is still empty
        // then.
        for (const auto& arg : run.Argv)
            commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(WideFromUtf8(arg));
        std::wstring environment = EnvironmentBlock(run);
        const std::wstring program = WideFromUtf8(run.Program);
        const std::wstring workDir = WideFromUtf8(run.WorkDir);
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = null;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process {};
        // Nothing is started unless all three files opened. CreateProcessW may write into the
        // command line, hence the modifiable buffer, and the flag for a Unicode environment must
        // go with the wide block.
        const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && null != INVALID_HANDLE_VALUE
            && CreateProcessW(program.empty() ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), workDir.c_str(), &startup, &process);
        // The child has its own inherited handles by now, so these are closed whether or not it
        // started.
        for (HANDLE handle : { out, err, null })
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
        if (!started) {
            // The code a shell gives for a command it cannot find, the same as the POSIX version
            // returns when exec fails.
            result.ExitCode = 127;
            return result;
        }
        // The wait has no limit of its own; a Deadline set by the test ends the test process if
        // the program hangs.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        result.ExitCode = static_cast<int>(code);
    }
    // A program's text output ends its lines with CR LF here; read as text,
    // as a Windows program reads it, they are line feeds again.
    result.Out = TextOf(ReadBytes(outFile));
    result.Err = TextOf(ReadBytes(errFile));
    return result;
}

#endif

#ifndef _WIN32
// What needs processes, users and mounts of the POSIX system.
namespace {

// Runs `body` in a forked child after `prepare`, which returns false when
// the child cannot be set up (the child then ends with `cannot`).
int RunInChild(const std::function<bool()>& prepare, const std::function<int()>& body, int cannot)
{
    // The child gets a copy of this process's memory, so what the body changes there is not seen
    // by the parent.
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!prepare())
            _exit(cannot);
        int status = 1;
        try {
            status = body();
        } catch (...) {
            // An exception must not leave the child's branch, or the child would go on running the
            // caller's code as a second test process.
            status = 1;
        }
        // _exit skips exit handlers and the flushing of stdio buffers, both copied from the
        // parent, which would otherwise take effect twice.
        _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal is reported as shells do: SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A sanitizer's options, each suppressions file they name read from a copy.
std::string WithSharedSuppressions(const std::string& options, const std::string& variable, TSharedCopies& copies)
{
    const std::string key = "suppressions=";
    std::string shared;
    // Goes through the entries between colons. For "a=1:b=2" the first ends at 3 and the next
    // starts at 4; the last ends at the size, 7, and start becomes 8, which stops the loop. Empty
    // options give one empty entry and come back empty.
    for (std::size_t start = 0; start <= options.size();) {
        const std::size_t end = std::min(options.find(':', start), options.size());
        std::string entry = options.substr(start, end - start);
        // The copy is named after the variable, as in "LSAN_OPTIONS.supp", so files of the same
        // name given by two variables do not overwrite each other.
        if (entry.starts_with(key))
            entry = key + copies.Add(entry.substr(key.size()), false, variable + ".supp");
        shared += (start == 0 ? "" : ":") + entry;
        start = end + 1;
    }
    return shared;
}

// The sanitizers' variables of a program's environment (`env` over ours,
// or `env` alone) made to read their files from `copies`, for a program
// that runs as another user.
void ShareSanitizerFiles(std::vector<TEnvChange>& env, bool onlyEnvironment, TSharedCopies& copies)
{
    for (const char* name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" }) {
        // The last change of the variable is the one that holds.
        auto given = std::find_if(env.rbegin(), env.rend(), [&](const TEnvChange& c) { return c.first == name; });
        if (given != env.rend()) {
            // A variable the run removes stays removed; our own value is not brought back.
            if (given->second)
                given->second = WithSharedSuppressions(*given->second, name, copies);
        } else if (const char* ours = std::getenv(name); ours && !onlyEnvironment) {
            // Our own value is added as a change, since the inherited one still names files the
            // other user may be unable to read. With only the run's environment it is not
            // inherited at all.
            env.emplace_back(name, WithSharedSuppressions(ours, name, copies));
        }
    }
}

} // namespace

int RunInChild(const std::function<int()>& body)
{
    // The preparation cannot fail here, so the 99 is not returned on its account.
    return RunInChild([] { return true; }, body, 99);
}

int RunUnprivileged(const std::function<int()>& body)
{
    auto drop = [] {
        // Without root there is nothing to drop and the body runs as the current user. Root gives
        // up its groups first and the user id last, as it may no longer change groups afterwards.
        // Setting the real, effective and saved ids leaves no way back.
        return geteuid() != 0
            || (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0
                && setresuid(65534, 65534, 65534) == 0);
    };
    return RunInChild(drop, body, 99);
}

int RunWithSmallDisk(const std::string& folder, std::size_t sizeBytes, const std::function<int()>& body)
{
    // Reserved for a disk that could not be mounted, so the body must not return it: the caller
    // would get -1.
    constexpr int cannot = 120;
    auto mountSmallDisk = [&] {
        // Private propagation, so the tmpfs never shows outside the child.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        // The size limit is given in bytes: 65536 makes "size=65536". The mount hides what the
        // folder held before, for the child alone.
        std::string options = "size=" + std::to_string(sizeBytes);
        return mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    };
    int status = RunInChild(mountSmallDisk, body, cannot);
    return status == cannot ? -1 : status;
}

TRunResult RunProgram(const TProgramRun& run)
{
    TempDir outputs;
    const std::string outFile = outputs.File("out"), errFile = outputs.File("err");
    const std::string inFile = run.Input ? outputs.File("in") : std::string("/dev/null");
    if (run.Input)
        WriteBytes(inFile, *run.Input);
    // Without a program the first argument names it; an empty Argv then throws before anything is
    // started.
    std::string program = run.Program.empty() ? run.Argv.at(0) : run.Program;
    // The unprivileged user may not reach the build folder or the sources (a
    // checkout in a private home): it runs a copy of the program, and its
    // sanitizers read copies of their files.
    const bool dropping = run.Unprivileged && geteuid() == 0;
    // A copy, because the sanitizer variables may be rewritten for this run.
    std::vector<TEnvChange> env = run.Env;
    // Declared at this level so the copied files last until the program has ended and its output
    // is read.
    std::optional<TSharedCopies> copies;
    if (dropping) {
        copies.emplace();
        // A name without a slash is looked up in PATH and is left alone. Argv keeps its first
        // entry in either case.
        if (program.find('/') != std::string::npos)
            program = copies->Add(program, true);
        ShareSanitizerFiles(env, run.OnlyEnvironment, *copies);
    }
    // Copies that can be modified, since exec takes pointers to non-const characters.
    std::vector<std::string> args = run.Argv;
    std::vector<std::string> environment;
    if (run.OnlyEnvironment) {
        for (const auto& [name, value] : env)
            if (value)
                environment.push_back(name + "=" + *value);
    }

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The files are opened before the user is dropped: the other user may have no right to
        // them, but descriptors already open keep working.
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open(inFile.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(250);
        // dup2 onto itself would keep the close-on-exec flag.
        if (run.PassAs5 >= 0 && (run.PassAs5 == 5 ? fcntl(5, F_SETFD, 0) != 0 : dup2(run.PassAs5, 5) != 5))
            _exit(250);
        // Also done before the drop, for the same reason. A relative program path is looked up
        // from this folder.
        if (chdir(run.WorkDir.c_str()) != 0)
            _exit(250);
        if (!run.OnlyEnvironment) {
            // Changes the child's own environment, so the test process keeps its variables. A
            // changed PATH also counts for the search by execvp.
            for (const auto& [name, value] : env) {
                if (value)
                    setenv(name.c_str(), value->c_str(), 1);
                else
                    unsetenv(name.c_str());
            }
        }
        // Comes after the files and the folder, which may need the old rights. A failure ends the
        // child, so the program does not run with more rights than asked for.
        if (dropping
            && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0
                || setresuid(65534, 65534, 65534) != 0))
            _exit(250);
        // An ignored signal stays ignored across exec, so the test process's setting would reach
        // the program. This comes before the loop below, which can still ignore SIGPIPE when the
        // run asks for it.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : run.BlockedSignals)
            sigaddset(&blocked, signal);
        for (int signal : run.IgnoredSignals)
            std::signal(signal, SIG_IGN);
        // The blocked set is kept across exec as well. SIG_BLOCK adds to the signals that are
        // already blocked.
        if (sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0)
            _exit(250);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        // exec finds the end of the list by a null pointer.
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // execvpe replaces the whole environment with the run's own entries; execvp passes on the
        // one changed above.
        if (run.OnlyEnvironment)
            execvpe(program.c_str(), argv.data(), envp.data());
        else
            execvp(program.c_str(), argv.data());
        // Reached only when exec failed, as it does not return otherwise.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; it is then taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    TRunResult result;
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = ReadBytes(outFile);
    result.Err = ReadBytes(errFile);
    return result;
}

// Writes until the disk takes no more and leaves the filler file in place. It stops only when a
// write fails, so the folder must lie on a disk of limited size.
void FillDisk(const std::string& folder)
{
    std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
    if (!filler)
        throw std::runtime_error("cannot create " + folder + "/filler");
    const std::string block(1024, 'f');
    // Each block of 1024 bytes is flushed at once, so a full disk shows here and not when the file
    // is closed.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) { }
    std::fclose(filler);
}

#endif

// A shorter form for common runs: what is not passed here keeps the defaults of TProgramRun.
TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir,
    const std::vector<TEnvChange>& env, bool unprivileged)
{
    TProgramRun run;
    run.Argv = argv;
    run.WorkDir = workDir;
    run.Env = env;
    run.Unprivileged = unprivileged;
    return RunProgram(run);
}

// The full disks, on every system.
namespace {

// The disk counts as full for as long as FFailure holds an object. Destroying the disk drops it
// too, so a body that returns early leaves no failure behind.
class TSeamDisk : public TFullDisk {
public:
    void Fill() override { FFailure.emplace(0); }
    void MakeRoom() override { FFailure.reset(); }

private:
    std::optional<TWriteFailure> FFailure;
};

#ifndef _WIN32
// Fills a real small disk, and makes room by deleting the file that FillDisk left there. Removing
// it when it does not exist has no effect.
class TTmpfsDisk : public TFullDisk {
public:
    explicit TTmpfsDisk(std::string folder)
        : FFolder(std::move(folder))
    {
    }
    void Fill() override { FillDisk(FFolder); }
    void MakeRoom() override { std::remove((FFolder + "/filler").c_str()); }

private:
    std::string FFolder;
};
#endif

} // namespace

const char* NameOf(TFullDiskKind kind)
{
    return kind == TFullDiskKind::Seam ? "the write-failure seam" : "a full tmpfs";
}

// Returns the body's result, or -1 where no small disk can be mounted. The seam runs the body in
// this process, while the tmpfs runs it in a forked child, so a body meant for both must report
// through its return value.
int RunWithFullDisk(TFullDiskKind kind, const std::string& folder, const std::function<int(TFullDisk&)>& body)
{
    if (kind == TFullDiskKind::Seam) {
        TSeamDisk disk;
        return body(disk);
    }
#ifdef _WIN32
    (void)folder; // no tmpfs here
    return -1;
#else
    // 64 * 1024 gives a disk of 65536 bytes, small enough to fill at once. The disk object is made
    // inside the child, where the mount can be seen.
    return RunWithSmallDisk(folder, std::size_t { 64 } * 1024, [&] {
        TTmpfsDisk disk(folder);
        return body(disk);
    });
#endif
}

// For checks made in a forked child, whose memory the parent cannot see: each failure is printed
// to stderr and counted, and checking goes on after it.
void ChildChecks::Expect(bool condition, const std::string& what)
{
    if (!condition) {
        std::fprintf(stderr, "child check failed: %s\n", what.c_str());
        ++Failures;
    }
}

} // namespace dodediz::test
