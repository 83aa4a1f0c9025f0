#pragma once

#include "FakeJobWindow.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dodediz::test {

// Kills the test process when the object lives longer than `seconds`, so a
// call that blocks fails its test instead of hanging the run.
class Deadline {
public:
    explicit Deadline(unsigned seconds);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// Makes a folder the working directory for the object's lifetime.
class CurrentDir {
public:
    explicit CurrentDir(const std::filesystem::path& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path FOld;
};

// Copies, in a folder every user may enter, of what another user is to run
// or read: the build and the sources may sit where only their owner can
// enter (a clone in a private home).
class TSharedCopies {
public:
    TSharedCopies();

    // Copies the file in as `name` (by default its own name), readable by
    // everyone and, for a program, runnable; returns the copy's name.
    std::string Add(const std::string& fileName, bool program, const std::string& name = {});
    std::string File(const std::string& name) const { return FDir.File(name); }

private:
    TempDir FDir;
};

// The folder of the build's programs, $DODEDIZ_BIN_DIR, which CTest sets for
// every test; throws when it is not set, so that a test never runs against
// nothing.
std::string BinDir();
// The build's batch interpreter, in that folder.
std::string BatchInterpreter();

// The stage of the file error that writing `bytes` whole to the file
// raises ("Create" or "Write"), or "none".
std::string StageOf(const std::string& fileName, const std::string& bytes);

// The message of the program's error that `action` raises, or "<no error>".
std::string ErrorOf(const std::function<void()>& action);

std::string ReadBytes(const std::string& fileName);

void WriteBytes(const std::string& fileName, const std::string& bytes);

// Whether the tests run under Wine, where a window's close() called by the
// program returns true but never reaches the window (it stays shown, its
// modal loop runs on): a test of what closing does cannot run there.
bool RunsUnderWine();

// Runs `body` in a child process. Returns the child's exit status (0 when
// `body` returned normally, 1 when it threw); what `body` wants to report
// goes through files or its exit code.
int RunInChild(const std::function<int()>& body);

// Runs `body` in a child process; as root the child first drops to the
// unprivileged user 65534, so permission checks apply. Returns the child's
// exit status (0 when `body` returned normally, 1 when it threw). Whatever
// `body` wants to report goes through files or its exit code.
int RunUnprivileged(const std::function<int()>& body);

// Runs `body` in a child process with a private mount namespace in which
// `folder` (an existing folder) is covered by a fresh tmpfs of `sizeBytes`
// bytes, to make a small disk that fills up. Returns the child's exit
// status as RunUnprivileged does, or -1 when this machine gives no right
// to make a mount namespace or to mount (the caller then skips).
int RunWithSmallDisk(const std::string& folder, std::size_t sizeBytes, const std::function<int()>& body);

// A disk that is full between Fill() and MakeRoom().
class TFullDisk {
public:
    virtual ~TFullDisk() = default;
    virtual void Fill() = 0;
    virtual void MakeRoom() = 0;
};

// The ways a test fills the disk: the file layer's write-failure seam, in
// this process, which works everywhere; or a small tmpfs in a child's
// private mount namespace, where the machine allows one.
enum class TFullDiskKind { Seam, Tmpfs };
constexpr TFullDiskKind AllFullDiskKinds[] = { TFullDiskKind::Seam, TFullDiskKind::Tmpfs };
const char* NameOf(TFullDiskKind kind);

// Runs `body` with the files of `folder` (an existing folder) on a disk of
// that kind and returns what it returns (the failures it counted, as
// ChildChecks does), or -1 when a tmpfs cannot be made here.
int RunWithFullDisk(TFullDiskKind kind, const std::string& folder, const std::function<int(TFullDisk&)>& body);

// What a program run by a test did.
struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// An environment change for a child: a value sets the variable, nullopt
// removes it.
using TEnvChange = std::pair<std::string, std::optional<std::string>>;

// Changes this process's environment for as long as it lives, then puts
// every variable back as it was.
class TScopedEnvironment {
public:
    explicit TScopedEnvironment(const std::vector<TEnvChange>& changes);
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    std::vector<TEnvChange> FOld;
};

// How to start a program for a test.
struct TProgramRun {
    // The arguments, the program first; a name without a slash is looked up
    // in PATH.
    std::vector<std::string> Argv;
    std::string WorkDir = ".";
    // The file to start when it is not Argv[0] (argv[0] is then only shown).
    std::string Program;
    // Changes to our environment; with `OnlyEnvironment` the program gets
    // just the variables set here.
    std::vector<TEnvChange> Env;
    bool OnlyEnvironment = false;
    // As root: drop to the unprivileged user 65534 first, starting a copy
    // of the program from a folder that user can reach, where the
    // sanitizers also read copies of their suppressions files.
    bool Unprivileged = false;
    // A descriptor of ours the program gets as descriptor 5.
    int PassAs5 = -1;
    // What the program reads on its standard input (else nothing at all).
    std::optional<std::string> Input;
    // As a parent may start it: these signals ignored, these blocked
    // (POSIX; both survive exec).
    std::vector<int> IgnoredSignals;
    std::vector<int> BlockedSignals;
};

// Starts the program with the default action for SIGPIPE (as the window
// starts the batch) and its standard output and error in files outside its
// working folder, waits for it and collects what it did.
TRunResult RunProgram(const TProgramRun& run);
// The usual case: arguments, working folder, environment changes.
TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir,
    const std::vector<TEnvChange>& env = {}, bool unprivileged = false);

// Fills what is left of the disk that holds `folder` with a file named
// "filler" in it.
void FillDisk(const std::string& folder);

// In a child process gtest's checks do not reach the parent: failures are
// printed and counted, and the count becomes the child's exit status.
struct ChildChecks {
    int Failures = 0;
    void Expect(bool condition, const std::string& what);
    template<class A, class B> void Equal(const A& actual, const B& expected, const std::string& what)
    {
        Expect(actual == expected, what);
    }
};

} // namespace dodediz::test
