/*
 * Recognizes a workbook by its first bytes and opens the reader that fits. OpenWorkbook separates
 * ZIP archives from compound files; for a ZIP archive it looks at the entries first and then
 * builds the reader over the same bytes. A null result means that neither signature was found,
 * while a recognized file that cannot be used throws. IsXlsStart and LooksLikeWorkbook judge by
 * the start alone and open nothing.
 */
#include "job/WorkbookFile.h"

#include "base/EDodedizError.h"
#include "job/TOdsWorkbook.h"
#include "job/TXlsWorkbook.h"
#include "job/TXlsxWorkbook.h"
#include "job/TZipArchive.h"

namespace dodediz {

namespace {

constexpr std::string_view ZipMagic = "PK\x03\x04";
// An archive without entries starts with its end record, as it has no entry header to begin with.
constexpr std::string_view EmptyZipMagic = "PK\x05\x06";
constexpr std::string_view OleMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view OdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";
// Excel keeps a workbook saved with a password as a compound file holding
// the encrypted package; its directory names the stream in UTF-16.
constexpr std::string_view EncryptedPackageName
    = std::string_view("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);

// What a ZIP archive that cannot be opened was meant to be, by the names
// near its start.
std::string ZipKind(std::string_view bytes)
{
    // ZIP headers hold entry names unpacked, so a plain search finds them even when the archive
    // itself cannot be opened.
    const std::string_view start = bytes.substr(0, WorkbookStartBytes);
    if (start.find(OdsMimeType) != std::string_view::npos)
        return TOdsWorkbook::Kind;
    if (start.find("xl/") != std::string_view::npos || start.find("[Content_Types].xml") != std::string_view::npos)
        return TXlsxWorkbook::Kind;
    return "a ZIP archive";
}

std::unique_ptr<IWorkbook> OpenZipWorkbook(std::string_view bytes, const std::string& fileName)
{
    bool ods = false;
    bool xlsx = false;
    {
        TZipArchive archive(bytes, TWorkbookName { fileName, ZipKind(bytes) });
        const std::optional<std::string> mimeType
            = archive.Has("mimetype") ? archive.ReadEntry("mimetype", 1024) : std::nullopt;
        // A mimetype entry decides alone: one naming another type, a text document say, makes the
        // file neither kind. Without it, content.xml is enough for ODS, which is also tried before
        // XLSX below. Comparing only the beginning lets a type with a suffix through.
        ods = mimeType ? mimeType->starts_with(OdsMimeType) : archive.Has("content.xml");
        xlsx = !mimeType && (archive.Has("[Content_Types].xml") || archive.Has("xl/workbook.xml"));
    }
    if (ods)
        return std::make_unique<TOdsWorkbook>(bytes, fileName);
    if (xlsx)
        return std::make_unique<TXlsxWorkbook>(bytes, fileName);
    throw EDodedizError(
        fileName + " is a ZIP archive, not a workbook or CSV: save the sheet as CSV from the program that made it");
}

} // namespace

std::unique_ptr<IWorkbook> OpenWorkbook(std::string_view bytes, const std::string& fileName)
{
    if (bytes.starts_with(ZipMagic) || bytes.starts_with(EmptyZipMagic))
        return OpenZipWorkbook(bytes, fileName);
    if (!bytes.starts_with(OleMagic))
        return nullptr;
    // This has to come before the .xls reader, because an encrypted package starts with the same
    // compound file signature. The directory can lie anywhere in the file, so all the bytes are
    // searched.
    if (bytes.find(EncryptedPackageName) != std::string_view::npos)
        throw TWorkbookName { fileName, TXlsxWorkbook::Kind }.Protected();
    return std::make_unique<TXlsWorkbook>(bytes, fileName);
}

bool IsXlsStart(std::string_view start)
{
    return start.starts_with(OleMagic);
}

bool LooksLikeWorkbook(std::string_view start)
{
    if (start.starts_with(OleMagic))
        return true;
    // The literal must stay equal to ZipKind's last return value, which marks an archive with no
    // workbook names near its start.
    return (start.starts_with(ZipMagic) || start.starts_with(EmptyZipMagic)) && ZipKind(start) != "a ZIP archive";
}

} // namespace dodediz
