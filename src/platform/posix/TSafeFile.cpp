#include "platform/TSafeFile.h"

#include "platform/FileNames.h"
#include "platform/TWriteFailure.h"

#include <atomic>
#include <cerrno>
#include <limits.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz {

namespace {

// Symbolic links followed before giving up, as the system does for paths.
constexpr int MaxLinks = 40;

// Follows symbolic links at the end of the path, so that the file they lead
// to is replaced and the links stay. A link to nothing yet leads to the file
// that will be created. Returns errno on failure, 0 otherwise.
int ResolveTarget(const std::string& fileName, std::string& target)
{
    target = fileName;
    for (int links = 0; links <= MaxLinks; ++links) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) >= link.size()) {
            // The link grew between lstat and readlink: read it again.
            link.resize(PATH_MAX);
            length = readlink(target.c_str(), link.data(), link.size());
            if (length < 0)
                return errno;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.empty())
            return ENOENT;
        if (link.front() == '/')
            target = std::move(link);
        else
            target = FolderOf(target).append("/").append(link);
    }
    return ELOOP;
}

// A file made without a name (O_TMPFILE) is given one by its descriptor
// (AT_EMPTY_PATH, which older kernels allow only to privileged users) or
// through its entry in /proc, as open(2) shows. Without /proc the second
// way is closed, so such files are not made at all.
// Whether naming by descriptor works here: unknown until it is first
// tried, and not tried again for each file where it does not.
enum class TNaming { Unknown, ByDescriptor, ThroughProc };
std::atomic<TNaming> Naming { TNaming::Unknown };

bool CanNameUnnamedFiles()
{
    return Naming.load(std::memory_order_relaxed) == TNaming::ByDescriptor || access("/proc/self/fd", X_OK) == 0;
}

// Gives the file open at `fd` the name `name`; errno on failure.
int LinkUnnamed(int fd, const std::string& name)
{
    if (Naming.load(std::memory_order_relaxed) != TNaming::ThroughProc) {
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            Naming.store(TNaming::ByDescriptor, std::memory_order_relaxed);
            return 0;
        }
        if (errno != ENOENT && errno != EPERM)
            return errno;
        if (Naming.load(std::memory_order_relaxed) == TNaming::Unknown)
            Naming.store(TNaming::ThroughProc, std::memory_order_relaxed);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The errors by which a file system says it cannot make files without a
// name: they are then made with a temporary name instead.
bool UnnamedFilesUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

// The checks before a temporary file is made stand in the order the system
// would fail them, each naming its stage: one sequence, read top down.
// NOLINTNEXTLINE(readability-function-size)
void TSafeFile::Open()
{
    Discard();
    if (FFileName.find('\0') != std::string::npos)
        Fail(TFileStage::Create, EINVAL, "the name holds a NUL byte");
    if (FOptions.Links == TLinkRule::Follow) {
        if (int error = ResolveTarget(FFileName, FTarget))
            Fail(TFileStage::Create, error);
    } else {
        FTarget = FFileName;
    }
    std::string base = BaseOf(FTarget);
    if (base.empty() || base == "." || base == "..")
        Fail(TFileStage::Create, EISDIR);

    // The old file must be one that could be opened for writing: replacing
    // a read-only file by rename would get round its protection. The rename
    // below replaces whatever holds the name then, a link included, never
    // what a link points to.
    struct stat old;
    bool exists = lstat(FTarget.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        Fail(TFileStage::Create, errno);
    if (exists) {
        if (S_ISLNK(old.st_mode))
            Fail(TFileStage::Create, ELOOP, "it is a symbolic link");
        if (S_ISDIR(old.st_mode))
            Fail(TFileStage::Create, EISDIR);
        if (!S_ISREG(old.st_mode))
            Fail(TFileStage::Create, EINVAL, "not a regular file");
        const TDescriptor probe(open(FTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
        if (!probe.IsOpen())
            Fail(TFileStage::Create, errno);
    }

    // A new file gets the usual permissions (0666 less the umask); a
    // replaced one gets its old bits below, so start closed.
    const mode_t mode = exists || FOptions.OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
    // A new file is made without a name and takes its own when it is whole:
    // one change to the folder instead of two (creating a temporary name,
    // then renaming it), and nothing half written ever has a name.
    if (!exists && CanNameUnnamedFiles()) {
        FFile.Reset(open(FolderOf(FTarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (FFile.IsOpen()) {
            FUnnamed = true;
            return;
        }
        if (!UnnamedFilesUnsupported(errno))
            Fail(IsDiskFull(errno) ? TFileStage::Write : TFileStage::Create, errno);
    }
    OpenTemporary(mode);
    if (exists && !FOptions.OwnerOnly) {
        // Keep the owner when root replaces another user's file; chown
        // clears set-id bits, so the mode comes after it.
        if (geteuid() == 0 && (old.st_uid != geteuid() || old.st_gid != getegid())) {
            if (fchown(FFile.Get(), old.st_uid, old.st_gid) != 0) {
                // Not fatal: the file is still the user's to read and write.
            }
        }
        if (fchmod(FFile.Get(), old.st_mode & 07777) != 0)
            Fail(TFileStage::Create, errno);
    }
}

void TSafeFile::OpenTemporary(mode_t mode)
{
    for (int attempt = 0; attempt < 100 && !FFile.IsOpen(); ++attempt) {
        FTempName = TemporaryNameBeside(FTarget, ".tmp");
        FFile.Reset(open(FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
        if (!FFile.IsOpen() && errno != EEXIST) {
            int error = errno;
            FTempName.clear();
            Fail(IsDiskFull(error) ? TFileStage::Write : TFileStage::Create, error);
        }
    }
    if (!FFile.IsOpen()) {
        FTempName.clear();
        Fail(TFileStage::Create, EEXIST);
    }
}

int TSafeFile::NameUnnamed()
{
    if (const int error = LinkUnnamed(FFile.Get(), FTarget); error != EEXIST)
        return error;
    // Something took the name since Open: as with any replaced file, the
    // new one takes a temporary name and replaces it whole in one rename,
    // a link there included, never what a link points to.
    for (int attempt = 0; attempt < 100 && FTempName.empty(); ++attempt) {
        std::string name = TemporaryNameBeside(FTarget, ".tmp");
        const int error = LinkUnnamed(FFile.Get(), name);
        if (error == 0)
            FTempName = std::move(name);
        else if (error != EEXIST)
            return error;
    }
    if (FTempName.empty())
        return EEXIST;
    if (rename(FTempName.c_str(), FTarget.c_str()) != 0)
        return errno;
    FTempName.clear();
    return 0;
}

void TSafeFile::Write(std::string_view bytes)
{
    if (!FFile.IsOpen())
        Fail(TFileStage::Write, EBADF);
    TWriteFailure* failure = TWriteFailure::Active();
    while (!bytes.empty()) {
        const std::size_t allowed = failure ? failure->Allowed(bytes.size()) : bytes.size();
        if (allowed == 0)
            Fail(TFileStage::Write, failure->Error());
        ssize_t written = ::write(FFile.Get(), bytes.data(), allowed);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(TFileStage::Write, errno);
        }
        if (written == 0)
            Fail(TFileStage::Write, ENOSPC);
        if (failure)
            failure->Wrote(static_cast<std::size_t>(written));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TSafeFile::Commit()
{
    if (!FFile.IsOpen())
        Fail(TFileStage::Write, EBADF);
    // Some file systems report a full disk only when the data is flushed.
    if (FOptions.Durable && fsync(FFile.Get()) != 0)
        Fail(TFileStage::Write, errno);
    if (FUnnamed) {
        // The name is given while the file is open: its descriptor is what
        // names it. Closing it afterwards still reports a late write error.
        if (const int error = NameUnnamed())
            Fail(TFileStage::Create, error);
        FUnnamed = false;
        if (const int error = FFile.Close()) {
            // The name holds what could be written; it must not pass for
            // the page.
            unlink(FTarget.c_str());
            Fail(TFileStage::Write, error);
        }
    } else {
        if (const int error = FFile.Close())
            Fail(TFileStage::Write, error);
        if (rename(FTempName.c_str(), FTarget.c_str()) != 0)
            Fail(TFileStage::Create, errno);
        FTempName.clear();
    }
    if (!FOptions.Durable)
        return;

    // Make the rename itself durable. The new file is in place whatever
    // happens here, so a failure is not reported.
    const TDescriptor folder(open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen())
        fsync(folder.Get());
}

void TSafeFile::Discard()
{
    // A file without a name goes with its descriptor.
    FUnnamed = false;
    FFile.Reset();
    if (!FTempName.empty()) {
        unlink(FTempName.c_str());
        FTempName.clear();
    }
}

} // namespace dodediz
