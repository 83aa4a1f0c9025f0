#include "platform/posix/TInterpreterStarter.h"

#include "platform/ExecutableFolder.h"
#include "platform/TDescriptor.h"
#include "platform/posix/BatchProgress.h"
#include "platform/posix/TChildEnvironment.h"
#include "platform/posix/TSpawnSignals.h"

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dodediz {

namespace {

// A child of ours, watched through a pidfd: it becomes readable when the
// child ends, which lets the window sleep instead of polling. Its output
// comes through a pipe read without blocking.
class TPosixProcess : public IProcess {
public:
    // A child still running when the object goes is left to finish on its
    // own, as a batch started from the desktop would be.
    TPosixProcess(pid_t pid, TDescriptor output)
        : FPid(pid)
        , FPidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)))
        , FOutput(std::move(output))
    {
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

    std::intptr_t WaitHandle() const override { return FPidFd.Get(); }
    int OutputHandle() const override { return FOutput.Get(); }

    bool ReadOutput(IBatchListener& listener) override
    {
        // A batch that writes without pause must not keep the window here:
        // at most a few reads a call, the rest at the next.
        bool read = false;
        for (int reads = 0; reads < 16 && FOutput.IsOpen(); ++reads) {
            FBuffer.resize(1 << 16);
            const ssize_t got = ::read(FOutput.Get(), FBuffer.data(), FBuffer.size());
            if (got > 0) {
                FReader.Feed(std::string_view(FBuffer.data(), static_cast<std::size_t>(got)), listener);
                read = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            // The end of the output, or a pipe that cannot be read any more.
            FOutput.Reset();
        }
        return read;
    }

private:
    pid_t FPid;
    TDescriptor FPidFd;
    TDescriptor FOutput;
    int FExitCode = STILL_ACTIVE;
    std::vector<char> FBuffer;
    TProgressReader FReader;
};

// Descriptors given to the child are first moved above the standard ones,
// so no dup2 onto 1, 2 or 3 can clobber another of them.
TDescriptor AboveStandard(TDescriptor fd)
{
    if (!fd.IsOpen())
        return fd;
    return TDescriptor(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 10));
}

bool IsReadableFile(const std::string& fileName)
{
    struct stat st { };
    return stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(fileName.c_str(), R_OK) == 0;
}

} // namespace

TInterpreterStarter::TInterpreterStarter(std::string interpreter)
    : FInterpreter(std::move(interpreter))
{
    if (FInterpreter.empty()) {
        const std::string folder = ExecutableFolder();
        FInterpreter = (folder.empty() ? std::string(".") : folder) + "/dodediz-bat";
    }
}

std::unique_ptr<IProcess> TInterpreterStarter::StartBatchFile(const std::string& fileName)
{
    // The desktop shell refuses a file that is not there; so do we, rather
    // than start an interpreter that can only fail.
    if (!IsReadableFile(fileName) || access(FInterpreter.c_str(), X_OK) != 0)
        return nullptr;

    // The batch's standard output and error go into one pipe that the
    // window reads; the progress channel is a second, separate opening of
    // the same pipe, so its records stay in order with the output while
    // the interpreter may set its own flags on it.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return nullptr;
    TDescriptor outputRead(pipeFds[0]);
    TDescriptor outputWrite(AboveStandard(TDescriptor(pipeFds[1])));
    if (outputWrite.Get() < 0)
        return nullptr;
    fcntl(outputRead.Get(), F_SETFL, O_NONBLOCK);
    // Room for a chatty batch between two reads of the window.
    fcntl(outputRead.Get(), F_SETPIPE_SZ, 1 << 20);
    TDescriptor progressWrite(AboveStandard(
        TDescriptor(open(("/proc/self/fd/" + std::to_string(outputWrite.Get())).c_str(), O_WRONLY | O_CLOEXEC))));
    constexpr int ChildProgressFd = 3;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.Get(), STDERR_FILENO);
    if (progressWrite.Get() >= 0)
        posix_spawn_file_actions_adddup2(&actions, progressWrite.Get(), ChildProgressFd);

    std::string arg0 = FInterpreter;
    std::string arg1 = fileName;
    char* argv[] = { arg0.data(), arg1.data(), nullptr };
    // The batch's environment: ours, with the key's passphrase for the
    // tool's lines, and the progress channel's variable set to its
    // descriptor (or removed when there is none).
    TChildEnvironment environment(true);
    environment.Remove(ProgressFdVariable);
    if (progressWrite.Get() >= 0)
        environment.Set(ProgressFdVariable, std::to_string(ChildProgressFd));

    // The child starts with default signal handling and no blocked signals,
    // whatever the window's process has set up.
    const TSpawnSignals signals;
    pid_t pid = 0;
    int rc = posix_spawn(&pid, FInterpreter.c_str(), &actions, signals.Get(), argv, environment.Block());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return nullptr;
    return std::make_unique<TPosixProcess>(pid, std::move(outputRead));
}

} // namespace dodediz
