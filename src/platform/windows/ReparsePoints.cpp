/*
 * Tells a reparse point that leads to another file from one that belongs to the file itself.
 * ReparseOf asks the TReparseTags active on the thread first, and only then the file's own
 * attributes and tag; ReparseOfName opens a name without following it and passes the handle on.
 * IsLink judges the tag they found.
 */
#include "platform/windows/ReparsePoints.h"

#include "platform/windows/THandle.h"
#include "platform/windows/TReparseTags.h"

#include <cstdint>

namespace dodediz {

bool TReparse::IsLink() const
{
    // The test is one bit of the tag, 0x20000000: IO_REPARSE_TAG_SYMLINK, 0xA000000C, has it,
    // while IO_REPARSE_TAG_CLOUD, 0x9000001A, does not.
    return Point && IsReparseTagNameSurrogate(Tag);
}

TReparse ReparseOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info)
{
    TReparse reparse;
    if (const TReparseTags* tags = TReparseTags::Active()) {
        const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        if (const auto tag = tags->TagOf(info.dwVolumeSerialNumber, index)) {
            reparse.Point = true;
            reparse.Tag = *tag;
            return reparse;
        }
    }
    reparse.Point = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!reparse.Point)
        return reparse;
    FILE_ATTRIBUTE_TAG_INFO tagInfo {};
    // A tag that cannot be read counts as a link's: refused rather than
    // followed unseen.
    reparse.Tag = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tagInfo, sizeof tagInfo)
        ? tagInfo.ReparseTag
        : IO_REPARSE_TAG_SYMLINK;
    return reparse;
}

std::optional<TReparse> ReparseOfName(const std::wstring& name)
{
    // Sharing everything lets the query coexist with programs that read, write or delete the file.
    const THandle file(
        CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.IsOpen() || !GetFileInformationByHandle(file.Get(), &info))
        return std::nullopt;
    return ReparseOf(file.Get(), info);
}

} // namespace dodediz
