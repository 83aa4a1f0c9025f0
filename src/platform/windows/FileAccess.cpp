// The file layer on Windows: the same guarantees as on other systems,
// through the system's own functions and UTF-16 names.
#include "platform/FileAccess.h"

#include "base/SystemErrorText.h"
#include "platform/ReadToEnd.h"
#include "platform/windows/ReparsePoints.h"
#include "platform/windows/THandle.h"
#include "platform/windows/WindowsText.h"

#include <algorithm>
#include <cerrno>

#include <windows.h>

namespace dodediz {

namespace {

// Ends the call with an EFileError. Without a reason of its own, the text is made from the errno
// value.
[[noreturn]] void Fail(TFileStage stage, const std::string& fileName, int error, const char* reason = nullptr)
{
    throw EFileError(stage, fileName, error, reason ? std::string(reason) : SystemErrorText(error));
}

std::int64_t Nanoseconds(const FILETIME& time)
{
    // 100 ns ticks since 1601.
    const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

TFileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    TFileStamp stamp;
    stamp.Device = info.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves: high 1 and low 2 give 0x100000002. Only together with
    // the volume number does it tell one file from another.
    stamp.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.ModifiedNs = Nanoseconds(info.ftLastWriteTime);
    // Windows keeps no change time that users cannot set; the creation
    // time stands in, so a file made anew still tells from the old one.
    stamp.ChangedNs = Nanoseconds(info.ftCreationTime);
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Octal type and permission bits as in a POSIX mode: a read-only file gets 0100400, a writable
    // folder 0040600.
    stamp.Mode = (folder ? 0040000u : 0100000u) | (readOnly ? 0400u : 0600u);
    return stamp;
}

// Opens a name with the access given, a reparse point (a link) itself
// rather than what it leads to when links are refused.
HANDLE OpenName(const std::string& fileName, DWORD access, TLinkRule links)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW cannot open a folder, and callers could not
    // tell one from a file they have no access to.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == TLinkRule::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // With GENERIC_READ this share mode also makes the open fail when another program already has
    // the file open for writing.
    return CreateFileW(WideFromUtf8(fileName).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
}

// The file of the handle opened again, without FILE_FLAG_OPEN_REPARSE_POINT:
// a reparse point that is no link (a cloud file) gives its data only so.
// The same file, or none.
HANDLE Reopened(HANDLE file, const std::string& fileName, DWORD access, BY_HANDLE_FILE_INFORMATION& info)
{
    // The second open comes before the first handle closes: while that one is held, the file
    // cannot be deleted and its index given to a new file. The name may still lead elsewhere by
    // now, hence the comparison below.
    HANDLE again = OpenName(fileName, access, TLinkRule::Follow);
    CloseHandle(file);
    BY_HANDLE_FILE_INFORMATION now {};
    if (again == INVALID_HANDLE_VALUE)
        return again;
    if (!GetFileInformationByHandle(again, &now) || now.dwVolumeSerialNumber != info.dwVolumeSerialNumber
        || now.nFileIndexHigh != info.nFileIndexHigh || now.nFileIndexLow != info.nFileIndexLow) {
        CloseHandle(again);
        // Set after CloseHandle, which may change the last error; the caller reads it to report
        // the failure.
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return INVALID_HANDLE_VALUE;
    }
    // The caller takes the size and stamp from `info`, so it has to describe the handle handed
    // back.
    info = now;
    return again;
}

// Opens a regular file for reading: others may still read it, but not
// write it, while it is open. `info` gets its status.
HANDLE OpenRegularFile(const std::string& fileName, TLinkRule links, BY_HANDLE_FILE_INFORMATION& info)
{
    // CreateFileW stops at the first NUL, so a name such as "a\0b" would open the file "a"
    // instead.
    if (fileName.find('\0') != std::string::npos || fileName.empty())
        Fail(TFileStage::Open, fileName, EINVAL, fileName.empty() ? nullptr : "the name holds a NUL byte");
    HANDLE file = OpenName(fileName, GENERIC_READ, links);
    if (file == INVALID_HANDLE_VALUE)
        Fail(TFileStage::Open, fileName, LastErrno());
    int error = 0;
    const char* reason = nullptr;
    // A device such as NUL opens by name too, but has no size or index to go by.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = EINVAL;
        reason = "not a regular file";
    } else if (!GetFileInformationByHandle(file, &info)) {
        error = LastErrno();
    } else if (const TReparse reparse = ReparseOf(file, info); reparse.IsLink()) {
        // Tested before the folder case, so that a junction or a link to a folder is reported as a
        // link.
        error = ELOOP;
        reason = "it is a symbolic link";
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = EISDIR;
    } else if (reparse.Point && links == TLinkRule::Refuse) {
        // Reopened closes the handle it is given whatever happens, so a failure here throws at
        // once and does not pass through the CloseHandle below.
        file = Reopened(file, fileName, GENERIC_READ, info);
        if (file == INVALID_HANDLE_VALUE)
            Fail(TFileStage::Open, fileName, LastErrno());
    }
    // The failures above meet here so that the raw handle, which no object owns yet, is closed
    // before Fail throws. Their error codes were taken earlier, before CloseHandle could change
    // the last error.
    if (error != 0) {
        CloseHandle(file);
        Fail(TFileStage::Open, fileName, error, reason);
    }
    return file;
}

// Repeats ReadFile until `size` bytes are in or the file ends, so a result below `size` means the
// end was reached; a failed read throws.
std::size_t ReadUpTo(HANDLE file, char* data, std::size_t size, const std::string& fileName)
{
    std::size_t used = 0;
    while (used < size) {
        // ReadFile counts in a DWORD, and a larger size would be cut by the cast. In pieces of 1
        // GiB, a read of 5 GiB takes at least five calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - used, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, data + used, chunk, &got, nullptr))
            Fail(TFileStage::Read, fileName, LastErrno());
        if (got == 0)
            break;
        used += got;
    }
    return used;
}

} // namespace

TFileContent ReadFileContent(const std::string& fileName, const TReadOptions& options)
{
    BY_HANDLE_FILE_INFORMATION info {};
    // The stamp and the bytes both come from this one handle, which keeps writers out, so they
    // describe the same state of the file.
    THandle file(OpenRegularFile(fileName, options.Links, info));
    TFileContent content;
    content.Stamp = StampOf(info);
    // A file over the limit is refused by its size alone, before any of it is read.
    if (static_cast<std::uint64_t>(content.Stamp.Size) > options.MaxSize)
        Fail(TFileStage::Read, fileName, EFBIG);
    ReadToEnd(content.Bytes, static_cast<std::size_t>(content.Stamp.Size), options.MaxSize, fileName,
        [&](char* data, std::size_t wanted) { return ReadUpTo(file.Get(), data, wanted, fileName); });
    return content;
}

// Of the options only Links counts here: the result is bounded by `length`, not by MaxSize.
std::string ReadFileRange(
    const std::string& fileName, std::uint64_t offset, std::size_t length, const TReadOptions& options)
{
    BY_HANDLE_FILE_INFORMATION info {};
    THandle file(OpenRegularFile(fileName, options.Links, info));
    const auto size = static_cast<std::uint64_t>(StampOf(info).Size);
    // The range is cut to the file: of 10 bytes, offset 8 and length 5 give 2, and offset 12 gives
    // none. Testing the offset first keeps size - offset from wrapping below zero.
    std::string bytes(
        offset < size ? static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset)) : 0, '\0');
    LARGE_INTEGER at {};
    // Held to the file's size, the offset cannot turn negative in the cast to a signed number.
    at.QuadPart = static_cast<LONGLONG>(std::min(offset, size));
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN))
        Fail(TFileStage::Read, fileName, LastErrno());
    bytes.resize(ReadUpTo(file.Get(), bytes.data(), bytes.size(), fileName));
    return bytes;
}

std::string ReadWholeFile(const std::string& fileName, const TReadOptions& options)
{
    return ReadFileContent(fileName, options).Bytes;
}

// Gives the same empty answer for a missing file, a folder, a device, a link that was not followed
// and a failed query; it does not say which.
std::optional<TFileStamp> StampOfFile(const std::string& fileName, TLinkRule links)
{
    if (fileName.empty() || fileName.find('\0') != std::string::npos)
        return std::nullopt;
    // Access to the attributes alone is enough for a stamp, and does not clash with a program that
    // has the file open for writing.
    THandle file(OpenName(fileName, FILE_READ_ATTRIBUTES, links));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.IsOpen() || GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ReparseOf(file.Get(), info).IsLink())
        return std::nullopt;
    return StampOf(info);
}

// Unlike StampOfFile, this answers for folders too and, under TLinkRule::Refuse, for a link
// itself.
std::optional<TFileIdentity> IdentityOfFile(const std::string& fileName, TLinkRule links)
{
    if (fileName.empty() || fileName.find('\0') != std::string::npos)
        return std::nullopt;
    THandle file(OpenName(fileName, FILE_READ_ATTRIBUTES, links));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.IsOpen() || !GetFileInformationByHandle(file.Get(), &info))
        return std::nullopt;
    const TFileStamp stamp = StampOf(info);
    return TFileIdentity { stamp.Device, stamp.Inode };
}

bool RemoveRegularFile(const std::string& fileName)
{
    // Under Refuse a link gives no stamp, nor does a folder or a device: each is left alone and
    // the answer is false, as for a missing file.
    if (!StampOfFile(fileName, TLinkRule::Refuse))
        return false;
    return DeleteFileW(WideFromUtf8(fileName).c_str()) != 0;
}

} // namespace dodediz
