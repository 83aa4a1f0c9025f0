// What each of our programs does first, seen from outside while it runs:
// no core file, and no other process of the seller's reading its memory.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dodediz::test;

namespace {

// The programs that may hold a secret (the key's passphrase, the REST
// app's secret).
const char* const Programs[] = {
    "dodediz",
    "dodediz-bat",
    "dodediz-job",
#ifdef DODEDIZ_TEST_GUI
    "dodediz-gui",
#endif
};

// What a program showed at its end, where ptrace held it.
struct TEndState {
    std::string Failure; // empty when the program was held at its end
    int ExitCode = -1;
    // Whether another process of the same user could open its memory
    // (/proc/PID/environ): it can unless the program made itself
    // undumpable.
    bool MemoryOpened = false;
    // Its soft and hard limits of a core file's size, as the system shows
    // them ("0 0", "unlimited unlimited").
    std::string CoreLimits;
};

// As root, the program and the one that looks at it are both the
// unprivileged user 65534, whom root's rights do not let into every
// process.
bool DropToUnprivileged()
{
    return geteuid() != 0
        || (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0);
}

bool MemoryOpens(pid_t pid)
{
    const std::string memory = "/proc/" + std::to_string(pid) + "/environ";
    const int status = RunUnprivileged([&memory] {
        const int fd = open(memory.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            return 0;
        return errno == EACCES || errno == EPERM ? 1 : 2;
    });
    if (status > 1)
        throw std::runtime_error("cannot look at " + memory + ": " + std::to_string(status));
    return status == 0;
}

std::string CoreLimitsOf(pid_t pid)
{
    std::istringstream limits(ReadBytes("/proc/" + std::to_string(pid) + "/limits"));
    const std::string name = "Max core file size";
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with(name)) {
            std::istringstream values(line.substr(name.size()));
            std::string soft, hard;
            values >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "no such line";
}

void Continue(pid_t pid, int signal)
{
    // The signal goes as the data word, a long as wide as a pointer.
    ptrace(PTRACE_CONT, pid, nullptr, static_cast<long>(signal));
}

// Follows the program from the stop at its start to its end, passing its
// signals on, and looks at it where it exits.
void FollowToExit(pid_t pid, TEndState& state)
{
    int status = 0;
    int passOn = 0;
    for (;;) {
        Continue(pid, passOn);
        passOn = 0;
        if (waitpid(pid, &status, 0) != pid)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            state.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return;
        }
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            state.MemoryOpened = MemoryOpens(pid);
            state.CoreLimits = CoreLimitsOf(pid);
            continue;
        }
        passOn = WSTOPSIG(status);
    }
    state.Failure = "lost the program";
}

// Starts `program --version` as a shell that allows core files would, and
// holds it by ptrace at the moment it exits, after everything it did.
TEndState StateAtExit(const std::string& program)
{
    // Started from a folder the unprivileged user can reach.
    namespace fs = std::filesystem;
    TempDir folder;
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = folder.Path() / fs::path(program).filename();
    fs::copy_file(program, copy);
    // Leak checking stops every thread through ptrace, which a program
    // already traced refuses (sanitizer builds).
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asanOptions ? asanOptions : "") + ":detect_leaks=0";
    std::vector<std::string> args { copy.string(), "--version" };
    std::vector<char*> argv { args[0].data(), args[1].data(), nullptr };

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        rlimit core { RLIM_INFINITY, RLIM_INFINITY };
        if (setrlimit(RLIMIT_CORE, &core) != 0 && getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;
            setrlimit(RLIMIT_CORE, &core);
        }
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || !DropToUnprivileged())
            _exit(250);
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(251);
        execv(argv[0], argv.data());
        _exit(127);
    }
    TEndState state;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)
        || ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0) {
        state.Failure = "the program was not held at its start (ptrace refused?)";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return state;
    }
    FollowToExit(pid, state);
    return state;
}

} // namespace

TEST(Hardening, NoProgramLeavesACoreFileOrLetsAnotherProcessReadItsMemory)
{
    Deadline deadline(120);
    // A program of the system that does nothing of the kind shows what
    // each of ours starts with.
    const TEndState plain = StateAtExit("/usr/bin/true");
    ASSERT_EQ(plain.Failure, "");
    EXPECT_TRUE(plain.MemoryOpened);
    EXPECT_NE(plain.CoreLimits.substr(0, 2), "0 ");
    for (const char* name : Programs) {
        SCOPED_TRACE(name);
        const TEndState state = StateAtExit(BinDir() + "/" + name);
        ASSERT_EQ(state.Failure, "");
        EXPECT_EQ(state.ExitCode, 0);
        EXPECT_FALSE(state.MemoryOpened);
        EXPECT_EQ(state.CoreLimits, "0 0");
    }
}
