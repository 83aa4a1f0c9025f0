#pragma once

#include "job/TWorkbookName.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace dodediz {

// A ZIP archive in memory, read through libzip: only read, never
// extracted, so an entry whose name climbs out of the archive ("../x")
// is only a name. What an entry claims of its size is never believed:
// entries are read as streams, counted as they unpack, and refused past
// their bound or past what their packed bytes can honestly unpack to.
class TZipArchive {
public:
    // The bytes must outlive the archive. Fails with the workbook's
    // "damaged" error when they are no archive libzip can read.
    TZipArchive(std::string_view bytes, TWorkbookName name);
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    bool Has(const std::string& entry) const;

    // One entry read as it unpacks, a piece at a time.
    class TStream {
    public:
        TStream(TZipArchive& archive, const std::string& entry, std::uint64_t maxBytes);
        ~TStream();
        TStream(const TStream&) = delete;
        TStream& operator=(const TStream&) = delete;

        // Up to `size` bytes into `buffer`; 0 at the entry's end. Fails once
        // the entry has unpacked to more than its bound.
        std::size_t Read(char* buffer, std::size_t size);
        const std::string& Entry() const { return FEntry; }

    private:
        TZipArchive& FArchive;
        std::string FEntry;
        zip_file* FFile = nullptr;
        std::uint64_t FMax;
        // Whether the bound is what the packed bytes can honestly unpack to.
        bool FByRatio = false;
        std::uint64_t FRead = 0;
    };

    // A whole entry, refused when it unpacks to more than `maxBytes`;
    // nothing when there is no such entry.
    std::optional<std::string> ReadEntry(const std::string& entry, std::uint64_t maxBytes);

    const TWorkbookName& Name() const { return FName; }

private:
    std::int64_t Locate(const std::string& entry) const;

    TWorkbookName FName;
    std::uint64_t FBytes;
    zip* FZip = nullptr;
};

// "512 MB", for the messages about bounds.
std::string MegabytesText(std::uint64_t bytes);

} // namespace dodediz
