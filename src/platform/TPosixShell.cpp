#include "platform/TPosixShell.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dodediz {

namespace {

// A child of ours, watched through a pidfd: it becomes readable when the
// child ends, which lets the window sleep instead of polling.
class TPosixProcess : public IProcess {
public:
    explicit TPosixProcess(pid_t pid)
        : FPid(pid)
        , FPidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)))
    {
    }

    ~TPosixProcess() override
    {
        // A child still running is left to finish on its own, as a batch
        // started from the desktop would be.
        if (FPidFd >= 0)
            close(FPidFd);
    }

    int GetExitCode() override
    {
        if (FExitCode != STILL_ACTIVE)
            return FExitCode;
        int status = 0;
        pid_t done;
        do
            done = waitpid(FPid, &status, WNOHANG);
        while (done < 0 && errno == EINTR);
        if (done == 0)
            return STILL_ACTIVE;
        if (done < 0)
            FExitCode = 1; // reaped elsewhere: it has ended, its code is lost
        else if (WIFEXITED(status))
            FExitCode = WEXITSTATUS(status);
        else
            FExitCode = 128 + WTERMSIG(status);
        return FExitCode;
    }

    int WaitHandle() const override { return FPidFd; }

private:
    pid_t FPid;
    int FPidFd;
    int FExitCode = STILL_ACTIVE;
};

bool IsReadableFile(const std::string& fileName)
{
    struct stat st { };
    return stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(fileName.c_str(), R_OK) == 0;
}

} // namespace

TPosixShell::TPosixShell(std::string interpreter)
    : FInterpreter(std::move(interpreter))
{
    if (FInterpreter.empty())
        FInterpreter = ExecutableFolder() + "/dodediz-bat";
}

std::string TPosixShell::ExecutableFolder()
{
    std::vector<char> path(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return ".";
    std::string exe(path.data(), static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
}

std::unique_ptr<IProcess> TPosixShell::StartBatchFile(const std::string& fileName)
{
    // The desktop shell refuses a file that is not there; so do we, rather
    // than start an interpreter that can only fail.
    if (!IsReadableFile(fileName) || access(FInterpreter.c_str(), X_OK) != 0)
        return nullptr;

    std::string arg0 = FInterpreter;
    std::string arg1 = fileName;
    char* argv[] = { arg0.data(), arg1.data(), nullptr };

    // The child starts with default signal handling and no blocked signals,
    // whatever the window's process has set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, FInterpreter.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return nullptr;
    return std::make_unique<TPosixProcess>(pid);
}

} // namespace dodediz
