/*
 * Keeps a chain of objects for each thread, of which the innermost says what reparse tags files
 * report. The constructor makes its object the active one and remembers the one before, which the
 * destructor puts back, so objects have to go in reverse order on the thread that made them. Set
 * stores a tag under the file's volume and index, and TagOf finds it by the same pair.
 */
#include "platform/windows/TReparseTags.h"

#include "platform/windows/THandle.h"
#include "platform/windows/WindowsText.h"

#include <stdexcept>

#include <windows.h>

namespace dodediz {

namespace {

thread_local TReparseTags* tActive = nullptr;

} // namespace

TReparseTags::TReparseTags()
    : FOuter(tActive)
{
    tActive = this;
}

TReparseTags::~TReparseTags()
{
    tActive = FOuter;
}

TReparseTags* TReparseTags::Active()
{
    return tActive;
}

void TReparseTags::Set(const std::string& fileName, unsigned long tag)
{
    // Opened without following a link, so a link's own name gets the tag and not the file it leads
    // to.
    const THandle file(CreateFileW(WideFromUtf8(fileName).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.IsOpen() || !GetFileInformationByHandle(file.Get(), &info))
        throw std::runtime_error("no file " + fileName + " to give a reparse tag");
    const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // A second call for the same file, even by another of its hard links, replaces the tag.
    FTags[{ info.dwVolumeSerialNumber, index }] = tag;
}

std::optional<unsigned long> TReparseTags::TagOf(std::uint64_t volume, std::uint64_t index) const
{
    const auto it = FTags.find({ volume, index });
    if (it == FTags.end())
        return std::nullopt;
    return it->second;
}

} // namespace dodediz
