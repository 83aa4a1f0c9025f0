/*
 * Opens a ZIP archive over the caller's bytes and unpacks its entries as streams with a limit on
 * their output. A stream settles its limit when it is constructed, from the caller's maximum and
 * the entry's packed size, and Read counts against it. ReadEntry goes through the same stream, so
 * whole entries are held to the same limit. Streams use the archive's FZip handle and must be gone
 * before the archive is.
 */
#include "job/TZipArchive.h"

#include <zip.h>

#include <algorithm>

namespace dodediz {

namespace {

// However well an entry packs, it may unpack to this much...
constexpr std::uint64_t FreeUnpackedBytes = std::uint64_t { 16 } * 1024 * 1024;
// ... and beyond that to this many times its packed bytes: spreadsheets'
// XML packs ten to thirty times, a ZIP bomb a thousand.
constexpr std::uint64_t MaxPackingRatio = 200;

std::string ZipErrorText(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown error";
}

std::string ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

std::string MegabytesText(std::uint64_t bytes)
{
    return std::to_string(bytes / (std::uint64_t { 1024 } * 1024)) + " MB";
}

TZipArchive::TZipArchive(std::string_view bytes, TWorkbookName name)
    : FName(std::move(name))
    , FBytes(bytes.size())
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads it in place and does not free it.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source)
        FZip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!FZip) {
        // The text is copied out before zip_error_fini, which may release what it points to. An
        // opened archive owns its source, but after a failed open the source is still ours to
        // free, and the destructor does not run when the constructor throws.
        const std::string text = ZipErrorText(&error);
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        throw FName.Damaged("its ZIP container cannot be read (" + text + ")");
    }
    zip_error_fini(&error);
}

TZipArchive::~TZipArchive()
{
    zip_discard(FZip);
}

std::int64_t TZipArchive::Locate(const std::string& entry) const
{
    // Names are compared byte for byte, as the archive stores them.
    return zip_name_locate(FZip, entry.c_str(), ZIP_FL_ENC_RAW);
}

bool TZipArchive::Has(const std::string& entry) const
{
    // c_str() would end at an embedded NUL, so "a\0b" would find the entry "a"; such names are
    // turned away first.
    return entry.find('\0') == std::string::npos && Locate(entry) >= 0;
}

TZipArchive::TStream::TStream(TZipArchive& archive, const std::string& entry, std::uint64_t maxBytes)
    : FArchive(archive)
    , FEntry(entry)
    , FMax(maxBytes)
{
    const std::int64_t index = archive.Has(entry) ? archive.Locate(entry) : -1;
    if (index < 0)
        throw archive.FName.Damaged("it has no " + entry);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.FZip, static_cast<zip_uint64_t>(index), 0, &stat) == 0
        && (stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
        // The packed size comes from the archive too, so it is capped at the size of the whole
        // archive. With a maximum of 512 MB, 1 MB packed lowers the limit to 200 MB, while 4 MB
        // packed would allow 800 MB and leaves it at 512 MB. When libzip reports no packed size,
        // the caller's maximum stands alone.
        const std::uint64_t packed = std::min<std::uint64_t>(stat.comp_size, archive.FBytes);
        const std::uint64_t honest = std::max(FreeUnpackedBytes, packed * MaxPackingRatio);
        FByRatio = honest < FMax;
        FMax = std::min(FMax, honest);
    }
    FFile = zip_fopen_index(archive.FZip, static_cast<zip_uint64_t>(index), 0);
    if (!FFile) {
        const int code = zip_error_code_zip(zip_get_error(archive.FZip));
        // These codes mean that the entry is encrypted, which is reported as a protected workbook
        // rather than a damaged one.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw archive.FName.Protected();
        throw archive.FName.Damaged(entry + " cannot be unpacked (" + ZipErrorText(code) + ")");
    }
}

TZipArchive::TStream::~TStream()
{
    zip_fclose(FFile);
}

std::size_t TZipArchive::TStream::Read(char* buffer, std::size_t size)
{
    const zip_int64_t read = zip_fread(FFile, buffer, size);
    if (read < 0)
        throw FArchive.FName.Damaged(FEntry + " cannot be unpacked (" + ZipErrorText(zip_file_get_error(FFile)) + ")");
    FRead += static_cast<std::uint64_t>(read);
    // The count includes the piece just unpacked, so the overshoot is at most one buffer, and that
    // piece is not handed on. An entry of exactly FMax bytes passes.
    if (FRead > FMax)
        throw EDodedizError(FArchive.FName.File + ": " + FEntry + " unpacks to more than "
            + (FByRatio ? std::to_string(MaxPackingRatio) + " times its packed size" : MegabytesText(FMax))
            + ", more than a workbook of products does: save the sheet as CSV");
    return static_cast<std::size_t>(read);
}

std::optional<std::string> TZipArchive::ReadEntry(const std::string& entry, std::uint64_t maxBytes)
{
    // A missing entry is an ordinary answer here, whereas the TStream constructor throws for it.
    if (!Has(entry))
        return std::nullopt;
    TStream stream(*this, entry, maxBytes);
    std::string bytes;
    char buffer[64 * 1024];
    while (const std::size_t read = stream.Read(buffer, sizeof buffer))
        bytes.append(buffer, read);
    return bytes;
}

} // namespace dodediz
