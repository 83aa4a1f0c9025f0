/*
 * Reads regular files whole or in part, and stamps, identifies or removes files by name. Both
 * kinds of read open through OpenRegularFile, which refuses what is not a regular file, and gather
 * their bytes in ReadUpTo; failures there are thrown as EFileError with their stage. The functions
 * that only look at a name or remove it answer nullopt or false instead. A name holding a NUL byte
 * is turned down throughout, since c_str() would end there and name another file.
 */
#include "platform/FileAccess.h"

#include "base/SystemErrorText.h"
#include "platform/ReadToEnd.h"
#include "platform/TDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dodediz {

namespace {

TFileStamp StampOf(const struct stat& st)
{
    // Widened before the multiplication, so it is done in 64 bits: 2 s and 5 ns give 2000000005.
    auto ns = [](const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return { static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim), static_cast<std::uint32_t>(st.st_mode) };
}

[[noreturn]] void Fail(TFileStage stage, const std::string& fileName, int error, const char* reason = nullptr)
{
    throw EFileError(stage, fileName, error, reason ? std::string(reason) : SystemErrorText(error));
}

// Reads up to `size` bytes (at `offset` when it is given), stopping early
// only at the end of the file; returns how many were read.
std::size_t ReadUpTo(const TDescriptor& file, char* data, std::size_t size, const std::string& fileName,
    std::optional<std::uint64_t> offset = std::nullopt)
{
    std::size_t used = 0;
    while (used < size) {
        // pread does not move the file position, so the bytes already read are added to the
        // offset: from 100, after 30 bytes, the next call starts at 130.
        const ssize_t got = offset ? pread(file.Get(), data + used, size - used, static_cast<off_t>(*offset + used))
                                   : read(file.Get(), data + used, size - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(TFileStage::Read, fileName, errno);
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    return used;
}

// Opens a regular file for reading; `st` gets its status.
TDescriptor OpenRegularFile(const std::string& fileName, TLinkRule links, struct stat& st)
{
    if (fileName.find('\0') != std::string::npos)
        Fail(TFileStage::Open, fileName, EINVAL, "the name holds a NUL byte");
    // O_NOFOLLOW concerns the last part of the name only; links among the folders before it are
    // still followed.
    const bool refuseLinks = links == TLinkRule::Refuse;
    // Non-blocking, so that a FIFO without a writer cannot hold us here; it
    // is refused below like every other file that is not a regular one.
    TDescriptor file(
        open(fileName.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (refuseLinks ? O_NOFOLLOW : 0)));
    if (file.Get() < 0) {
        if (errno == ELOOP && refuseLinks)
            Fail(TFileStage::Open, fileName, ELOOP, "it is a symbolic link");
        Fail(TFileStage::Open, fileName, errno);
    }
    // Asks the open descriptor, not the name, so the status belongs to the very file that is read,
    // even if the name is given to another meanwhile.
    if (fstat(file.Get(), &st) != 0)
        Fail(TFileStage::Open, fileName, errno);
    if (S_ISDIR(st.st_mode))
        Fail(TFileStage::Open, fileName, EISDIR);
    if (!S_ISREG(st.st_mode))
        Fail(TFileStage::Open, fileName, EINVAL, "not a regular file");
    return file;
}

} // namespace

TFileContent ReadFileContent(const std::string& fileName, const TReadOptions& options)
{
    struct stat st;
    TDescriptor file = OpenRegularFile(fileName, options.Links, st);
    // Refused before any memory is set aside for the bytes. ReadToEnd checks the limit again, as
    // the file may grow after this.
    if (static_cast<std::uintmax_t>(st.st_size) > options.MaxSize)
        Fail(TFileStage::Read, fileName, EFBIG);

    TFileContent content;
    content.Stamp = StampOf(st);
    // ReadToEnd takes a short count for the end of the file: for 10 bytes it asks for 11, gets 10
    // and stops. ReadUpTo must therefore keep on after a short read.
    ReadToEnd(content.Bytes, static_cast<std::size_t>(st.st_size), options.MaxSize, fileName,
        [&](char* data, std::size_t wanted) { return ReadUpTo(file, data, wanted, fileName); });
    return content;
}

std::string ReadFileRange(
    const std::string& fileName, std::uint64_t offset, std::size_t length, const TReadOptions& options)
{
    struct stat st;
    TDescriptor file = OpenRegularFile(fileName, options.Links, st);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Clipped to the file: of 100 bytes, offset 90 and length 50 give 10. Testing the offset first
    // keeps the unsigned subtraction from wrapping; at or past the end the result is empty.
    std::string bytes(
        offset < size ? static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset)) : 0, '\0');
    // Cut to what was read, in case the file shrank after its size was taken.
    bytes.resize(ReadUpTo(file, bytes.data(), bytes.size(), fileName, offset));
    return bytes;
}

std::string ReadWholeFile(const std::string& fileName, const TReadOptions& options)
{
    return ReadFileContent(fileName, options).Bytes;
}

std::optional<TFileStamp> StampOfFile(const std::string& fileName, TLinkRule links)
{
    if (fileName.find('\0') != std::string::npos)
        return std::nullopt;
    struct stat st;
    // lstat describes the link itself, which is not a regular file, so under Refuse a link gets no
    // stamp.
    int rc = links == TLinkRule::Refuse ? lstat(fileName.c_str(), &st) : stat(fileName.c_str(), &st);
    if (rc != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return StampOf(st);
}

// Unlike StampOfFile this takes any kind of file, folders included; under Refuse a link yields its
// own identity, not its target's.
std::optional<TFileIdentity> IdentityOfFile(const std::string& fileName, TLinkRule links)
{
    struct stat st;
    if (fileName.find('\0') != std::string::npos
        || (links == TLinkRule::Refuse ? lstat(fileName.c_str(), &st) : stat(fileName.c_str(), &st)) != 0)
        return std::nullopt;
    return TFileIdentity { static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino) };
}

bool RemoveRegularFile(const std::string& fileName)
{
    struct stat st;
    // lstat again, so a symbolic link is left in place and false returned.
    if (fileName.find('\0') != std::string::npos || lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return unlink(fileName.c_str()) == 0;
}

} // namespace dodediz
