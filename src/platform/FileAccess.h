#pragma once

#include "platform/EFileError.h"
#include "platform/TSafeFile.h"

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace dodediz {

// The one way the programs read and write whole files. Opening never
// blocks: anything but a regular file (a FIFO, device, socket or folder)
// fails at once, and so does a name holding a NUL byte. Writes replace the
// file atomically: TSafeFile and WriteFileAtomically.

// What tells one state of a file from another: the file itself (device and
// inode), its size and modification time, and its change time, which the
// system sets at every write and which no user can set back.
struct TFileStamp {
    std::uint64_t Device = 0; // the volume on Windows
    std::uint64_t Inode = 0; // the file index on Windows
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    std::uint32_t Mode = 0; // type and permission bits

    bool SameContent(const TFileStamp& other) const
    {
        return Device == other.Device && Inode == other.Inode && Size == other.Size && ModifiedNs == other.ModifiedNs
            && ChangedNs == other.ChangedNs;
    }
};

struct TReadOptions {
    TLinkRule Links = TLinkRule::Follow;
    // A larger file fails at stage Read with EFBIG, before it is read.
    std::size_t MaxSize = std::numeric_limits<std::size_t>::max();
};

struct TFileContent {
    std::string Bytes;
    TFileStamp Stamp; // of the file as it was opened
};

// Reads a whole regular file. Stage Open when it cannot be opened or is not
// a regular file (errno EISDIR for a folder, ELOOP for a refused link),
// stage Read when reading fails or the file is larger than allowed.
TFileContent ReadFileContent(const std::string& fileName, const TReadOptions& options = {});
std::string ReadWholeFile(const std::string& fileName, const TReadOptions& options = {});

// Up to `length` bytes of a regular file from `offset` on (fewer at its
// end), opened as ReadFileContent opens it.
std::string ReadFileRange(
    const std::string& fileName, std::uint64_t offset, std::size_t length, const TReadOptions& options = {});

// The stamp of the regular file of that name, without opening it; nothing
// when there is none (or it is a link and links are refused).
std::optional<TFileStamp> StampOfFile(const std::string& fileName, TLinkRule links = TLinkRule::Follow);

// The file (device and inode) a name leads to, whatever kind of file it
// is; with TLinkRule::Refuse a link is itself the file. Nothing when there
// is none or the name cannot be looked up.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
    auto operator<=>(const TFileIdentity&) const = default;
};
std::optional<TFileIdentity> IdentityOfFile(const std::string& fileName, TLinkRule links);

// Removes a regular file of that name, if there is one; a link, a folder or
// anything else is left alone, and so are failures. Returns whether a file
// was removed.
bool RemoveRegularFile(const std::string& fileName);

} // namespace dodediz
