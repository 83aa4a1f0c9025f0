#include "generate/TGenerationRun.h"

#include "generate/IRunWindow.h"
#include "generate/PaymentCommandLine.h"
#include "job/EDodedizError.h"
#include "job/TProject.h"
#include "platform/IShell.h"
#include "platform/TSafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz {

namespace {

// The message of an error on the batch file, as the user knows them.
EDodedizError BatchFileError(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return EDodedizError("Access denied");
    case ENOSPC:
    case EDQUOT:
        return EDodedizError("Disk Full");
    default:
        return EDodedizError(std::strerror(error));
    }
}

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd)
        : FFd(fd)
    {
    }
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FFd; }
    // Closes now, so that an error of the close itself can be reported.
    int Close()
    {
        int rc = ::close(FFd);
        FFd = -1;
        return rc;
    }

private:
    int FFd;
};

// Writes all bytes; returns 0 or the errno of the failing write.
int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

TGenerationRun::TGenerationRun(const TProject& job, IRunWindow& window, IShell& shell)
    : FJob(job)
    , FWindow(window)
    , FShell(shell)
{
}

void TGenerationRun::Execute()
{
    int count = FWindow.ListItemCount();
    if (count == 0) {
        FWindow.ShowMessage("Create Products or Load a Job");
        return;
    }
    WriteBatchFile(BatchFileName, count);
    RunBatchFile();

    // Products may have come or gone while the batch ran: walk the list as
    // it stands now.
    count = FWindow.ListItemCount();
    for (int i = 0; i < count; ++i)
        PostProcessPage(PageFileName(FJob.GetProduct(i)));
    FWindow.ShowMessage("All Done !");
}

void TGenerationRun::WriteBatchFile(const std::string& fileName, int count)
{
    TFileDescriptor file(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        throw BatchFileError(errno);
    for (int i = 0; i < count; ++i) {
        std::string line = FJob.GetProduct(i).BuildCommandLine(FJob);
        line.append("\r\n\r\n");
        if (int error = WriteAll(file.Get(), line.data(), line.size()))
            throw BatchFileError(error);
    }
    if (file.Close() != 0)
        throw BatchFileError(errno);
}

void TGenerationRun::RunBatchFile()
{
    auto process = FShell.StartBatchFile(BatchFileName);
    if (!process) {
        FWindow.ShowMessage("Bat not found!");
        return;
    }
    // Sleeps between passes until a window message arrives or the batch
    // ends, instead of spinning on the exit code.
    for (;;) {
        FWindow.ProcessMessages();
        if (process->GetExitCode() != STILL_ACTIVE || FWindow.Terminated())
            return;
        FWindow.WaitForMessages(process->WaitHandle());
    }
}

void TGenerationRun::PostProcessPage(const std::string& fileName)
{
    WriteFileText(fileName, ReplaceApostrophes(ReadFileText(fileName)));
}

std::string TGenerationRun::ReadFileText(const std::string& fileName)
{
    TFileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st { };
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw EDodedizError::Format("Unable to open file \"%s\"", fileName);
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EDodedizError("Stream read error");
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::string TGenerationRun::ReplaceApostrophes(std::string text)
{
    std::replace(text.begin(), text.end(), '\'', ' ');
    return text;
}

void TGenerationRun::WriteFileText(const std::string& fileName, const std::string& text)
{
    try {
        WriteFileAtomically(fileName, text);
    } catch (const EFileWriteError& e) {
        if (e.GetStage() == TFileWriteStage::Create)
            throw EDodedizError::Format("Unable to create file \"%s\"", fileName);
        throw EDodedizError("Stream write error");
    }
}

} // namespace dodediz
