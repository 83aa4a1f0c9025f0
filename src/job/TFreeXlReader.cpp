/*
 * Reads an old Excel workbook sheet by sheet and row by row through FreeXL, after checking what
 * the file claims about itself. The constructor copies the bytes to a file in memory, checks the
 * compound file's header, scans the workbook stream's records through libolecf, and only then lets
 * FreeXL open the copy. NextSheet must succeed before NextRow is called, as it selects the sheet
 * and sets the bounds that NextRow walks. The texts of a row are views into the reader's own
 * buffer, and the next call of NextRow overwrites them.
 */
#include "job/TFreeXlReader.h"

#include "job/TXlsWorkbook.h"
#include "job/WorkbookCells.h"

#include <freexl.h>
#include <libolecf.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace dodediz {

namespace {

// A private copy of the bytes in memory, by a name FreeXL can open.
int MemoryCopy(std::string_view bytes)
{
    // The file has no place on disk and lasts as long as something holds it open, so the
    // descriptor returned has to stay open while its path is in use. The caller owns it.
    const int descriptor = memfd_create("dodediz-xls", MFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // One write may take fewer bytes than it was given, so the loop goes on from where it stopped.
    // An interrupted call is repeated; a call that writes nothing counts as a failure, or the loop
    // might never end.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            close(descriptor);
            return -1;
        }
        written += static_cast<std::size_t>(wrote);
    }
    return descriptor;
}

// The workbook stream of a compound file, read through libolecf a piece
// at a time.
class TOleStream {
public:
    // A step that fails ends the constructor with FStream still null, which Found reports.
    // Whatever was made before that is released by the destructor.
    explicit TOleStream(const std::string& path)
    {
        if (libolecf_file_initialize(&FFile, nullptr) != 1
            || libolecf_file_open(FFile, path.c_str(), LIBOLECF_OPEN_READ, nullptr) != 1
            || libolecf_file_get_root_item(FFile, &FRoot, nullptr) != 1)
            return;
        // Excel 97's stream, or Excel 5's.
        for (const char* name : { "Workbook", "Book" }) {
            if (libolecf_item_get_sub_item_by_utf8_name(
                    FRoot, reinterpret_cast<const std::uint8_t*>(name), std::strlen(name), &FStream, nullptr)
                == 1)
                return;
        }
    }
    ~TOleStream()
    {
        // Released in the reverse order of their making: the items belong to the open file, so it
        // goes last.
        if (FStream)
            libolecf_item_free(&FStream, nullptr);
        if (FRoot)
            libolecf_item_free(&FRoot, nullptr);
        if (FFile) {
            libolecf_file_close(FFile, nullptr);
            libolecf_file_free(&FFile, nullptr);
        }
    }
    TOleStream(const TOleStream&) = delete;
    TOleStream& operator=(const TOleStream&) = delete;

    bool Found() const { return FStream != nullptr; }

    // Exactly `size` bytes into `out` (nullptr: skipped); false at the end.
    bool Read(std::uint8_t* out, std::size_t size)
    {
        while (size > 0) {
            // Equal positions mean the buffer is used up, as they are at the start. A request may
            // span two fillings: with 1 byte left, a 4-byte record head takes that byte, refills,
            // and takes 3 more.
            if (FAt == FEnd) {
                const ssize_t read = libolecf_stream_read_buffer(FStream, FBuffer.data(), FBuffer.size(), nullptr);
                if (read <= 0)
                    return false;
                FAt = 0;
                FEnd = static_cast<std::size_t>(read);
            }
            const std::size_t taken = std::min(size, FEnd - FAt);
            if (out) {
                std::memcpy(out, FBuffer.data() + FAt, taken);
                out += taken;
            }
            FAt += taken;
            size -= taken;
        }
        return true;
    }

private:
    libolecf_file_t* FFile = nullptr;
    libolecf_item_t* FRoot = nullptr;
    libolecf_item_t* FStream = nullptr;
    std::array<std::uint8_t, std::size_t { 64 } * 1024> FBuffer {};
    std::size_t FAt = 0;
    std::size_t FEnd = 0;
};

// Reads a number stored with its lowest byte first, whatever the machine's own order: the bytes 34
// 12 give hexadecimal 1234. At most 4 bytes fit the result.
std::uint32_t Little(const std::uint8_t* at, std::size_t bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes; i > 0; --i)
        value = value << 8 | at[i - 1];
    return value;
}

// What the workbook stream's records claim before FreeXL believes them:
// whether it is encrypted (a FILEPASS record), and the most cells FreeXL
// would make a table of for one sheet: the rows times the columns its
// DIMENSION record claims, or where its cells stand when it claims none.
struct TBiffClaims {
    bool Encrypted = false;
    std::uint64_t LargestSheet = 0;
};

TBiffClaims ReadBiffClaims(TOleStream& stream)
{
    constexpr std::uint16_t Bof = 0x0809, FilePass = 0x002F, Dimension = 0x0200, MulRk = 0x00BD, MulBlank = 0x00BE;
    // Each record listed here begins with its row and its column, 2 bytes apiece, which the last
    // branch of the loop relies on.
    constexpr std::array<std::uint16_t, 10> Cells { 0x0006, MulRk, MulBlank, 0x00D6, 0x00FD, 0x0201, 0x0203, 0x0204,
        0x0205, 0x027E };
    TBiffClaims claims;
    std::uint64_t dimension = 0;
    std::uint64_t lastRow = 0;
    std::uint64_t lastColumn = 0;
    // Closes the count of one sheet and starts the next from zero. Rows and columns are numbered
    // from 0, hence the + 1: a last cell in row 99, column 4 makes 100 * 5 = 500. The larger of
    // the claim and the cells' own extent counts, so a small DIMENSION record cannot hide a far
    // cell.
    const auto endSheet = [&] {
        claims.LargestSheet = std::max({ claims.LargestSheet, dimension, (lastRow + 1) * (lastColumn + 1) });
        dimension = lastRow = lastColumn = 0;
    };
    std::array<std::uint8_t, 14> body {};
    std::array<std::uint8_t, 4> head {};
    while (stream.Read(head.data(), head.size())) {
        const auto type = static_cast<std::uint16_t>(Little(head.data(), 2));
        const std::size_t size = Little(head.data() + 2, 2);
        // Only the first 14 bytes of a record are looked at. The rest must still be skipped, or
        // the next head would be read from the middle of this body.
        const std::size_t kept = std::min(size, body.size());
        if (!stream.Read(body.data(), kept) || !stream.Read(nullptr, size - kept))
            break;
        if (type == FilePass) {
            // What follows this record is encrypted and would give meaningless sizes. The
            // constructor tests Encrypted before LargestSheet, so the unfinished count is not
            // used.
            claims.Encrypted = true;
            return claims;
        }
        if (type == Bof) {
            endSheet();
        } else if (type == Dimension) {
            // Excel 97: 32-bit rows; Excel 5: 16-bit.
            const std::uint64_t rows = size >= 14 ? Little(body.data() + 4, 4) : Little(body.data() + 2, 2);
            // Both fields hold the number after the last used one, so their product needs no + 1.
            // It is taken in 64 bits, where 32-bit rows times 16-bit columns cannot overflow.
            const std::uint64_t columns = size >= 14 ? Little(body.data() + 10, 2) : Little(body.data() + 6, 2);
            dimension = std::max(dimension, rows * columns);
        } else if (kept >= 4 && std::find(Cells.begin(), Cells.end(), type) != Cells.end()) {
            lastRow = std::max<std::uint64_t>(lastRow, Little(body.data(), 2));
            // The size is unsigned, so the two tests for at least 6 bytes keep the subtractions
            // below from wrapping to a huge number.
            std::uint64_t column = Little(body.data() + 2, 2);
            // A run of cells: its first column, then one value each.
            if (type == MulRk && size >= 6)
                column += (size - 6) / 6;
            else if (type == MulBlank && size >= 6)
                column += (size - 6) / 2;
            lastColumn = std::max(lastColumn, column);
        }
    }
    // No further BOF record closes the last sheet, so it is counted here, also when the stream
    // broke off early.
    endSheet();
    return claims;
}

// What a compound file's header and first directory sector claim, checked
// against its bytes before libolecf or FreeXL believe it: both make tables
// as large as the header's counts of allocation sectors say, and FreeXL
// converts each of the first directory sector's names by the size its
// entry claims, past the entry when it claims more.
bool CompoundFileClaimsFit(std::string_view bytes)
{
    constexpr std::size_t HeaderBytes = 512;
    constexpr std::size_t EntryBytes = 128;
    constexpr std::size_t NameBytes = 64;
    if (bytes.size() < HeaderBytes)
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The sector size is stored as a power of two: 9 stands for 512 bytes and 12 for 4096.
    // Refusing other values also keeps the shift below within its range.
    const std::uint32_t shift = Little(data + 0x1E, 2);
    if (shift != 9 && shift != 12)
        return false;
    const std::uint64_t sectorBytes = std::uint64_t { 1 } << shift;
    // The sectors of the allocation table, of the short one and of the
    // table's own list: each is a sector of the file.
    for (const std::size_t count : { 0x2C, 0x40, 0x48 }) {
        // A count of 1000 sectors of 512 bytes needs 512000 bytes, so a file of 100000 bytes is
        // refused.
        if (Little(data + count, 4) * sectorBytes > bytes.size())
            return false;
    }
    // Sector 0 comes after the header, which fills the place of one sector: with 512-byte sectors,
    // directory sector 2 starts at byte 1536. Adding in 64 bits keeps the largest sector number
    // from wrapping round to the header.
    const std::uint64_t start = (std::uint64_t { Little(data + 0x30, 4) } + 1) * sectorBytes;
    for (std::uint64_t entry = 0; entry < sectorBytes / EntryBytes; ++entry) {
        const std::uint64_t at = start + entry * EntryBytes;
        // The bounds are tested first, so the name's size is read only from an entry that lies
        // wholly inside the file.
        if (at + EntryBytes > bytes.size() || Little(data + at + NameBytes, 2) > NameBytes)
            return false;
    }
    return true;
}

// Gives the reason that the damage message carries. Codes that mean the same to the user share one
// wording, and the others keep their number so that they can be looked up.
std::string FreeXlError(int code)
{
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return "a sheet claims more cells than can be held";
    case FREEXL_CRAFTED_FILE:
        return "its structure is broken on purpose or by damage";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
        return "it holds no workbook FreeXL can read";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        return "its compound file is cut short or broken";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return "its text is in a character set that cannot be read";
    default:
        return "FreeXL cannot read it (error " + std::to_string(code) + ")";
    }
}

} // namespace

// A constructor that throws never has its destructor run, so from the copy onwards each check that
// fails closes the descriptor itself before throwing. A new check added here has to do the same,
// and has to close FHandle too once FreeXL has opened the file.
TFreeXlReader::TFreeXlReader(std::string_view bytes, const std::string& fileName)
    : FName { fileName, TXlsWorkbook::Kind }
{
    if (bytes.size() > TXlsWorkbook::MaxFileBytes)
        throw TXlsWorkbook::TooLarge(fileName);
    FCopy = MemoryCopy(bytes);
    if (FCopy < 0)
        throw EDodedizError("Unable to open file \"" + fileName + "\"");
    // Opening this path starts at the file's first byte, although writing the copy left the
    // descriptor's own position at its end.
    const std::string path = "/proc/self/fd/" + std::to_string(FCopy);
    // FreeXL makes each sheet's table as it opens the file: what the sheets
    // claim is read first.
    if (!CompoundFileClaimsFit(bytes)) {
        close(FCopy);
        throw FName.Damaged("its compound file is cut short or broken");
    }
    TBiffClaims claims;
    {
        // The block ends the stream's life, and with it libolecf's hold on the file, before FreeXL
        // opens the same copy.
        TOleStream stream(path);
        if (!stream.Found()) {
            close(FCopy);
            throw FName.Damaged("its compound file is cut short or broken");
        }
        claims = ReadBiffClaims(stream);
    }
    if (claims.Encrypted) {
        close(FCopy);
        throw FName.Protected();
    }
    if (claims.LargestSheet > TXlsWorkbook::MaxCells) {
        close(FCopy);
        throw FName.Damaged("a sheet claims " + std::to_string(claims.LargestSheet) + " cells, more than the "
            + std::to_string(TXlsWorkbook::MaxCells) + " a sheet of products is read with");
    }
    const int opened = freexl_open(path.c_str(), &FHandle);
    if (opened != FREEXL_OK) {
        // FreeXL leaves its handle set on some of its failures.
        if (FHandle)
            freexl_close(FHandle);
        FHandle = nullptr;
        close(FCopy);
        throw FName.Damaged(FreeXlError(opened));
    }
    unsigned password = 0;
    unsigned sheets = 0;
    // When FreeXL cannot say whether there is a password, the workbook is refused as a protected
    // one.
    if (freexl_get_info(FHandle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK || password == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(FHandle);
        close(FCopy);
        throw FName.Protected();
    }
    freexl_get_info(FHandle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    FSheets = sheets;
}

TFreeXlReader::~TFreeXlReader()
{
    // FreeXL lets go of the file before its descriptor is closed.
    if (FHandle)
        freexl_close(FHandle);
    if (FCopy >= 0)
        close(FCopy);
}

bool TFreeXlReader::NextSheet(std::string& name)
{
    if (FNextSheet >= FSheets)
        return false;
    // FNextSheet moves on before anything can fail, so a call after an exception goes to the
    // following sheet. The index counts from 0 and the messages from 1.
    const auto index = static_cast<unsigned short>(FNextSheet++);
    const char* sheetName = nullptr;
    if (freexl_get_worksheet_name(FHandle, index, &sheetName) != FREEXL_OK
        || freexl_select_active_worksheet(FHandle, index) != FREEXL_OK
        || freexl_worksheet_dimensions(FHandle, &FRows, &FColumns) != FREEXL_OK)
        throw FName.Damaged("its sheet " + std::to_string(index + 1) + " cannot be read");
    // A sheet without a name goes by its number: the third is called "3".
    FSheet = sheetName ? sheetName : std::to_string(index + 1);
    // Checks the size FreeXL itself arrived at, which need not be the one the record scan found.
    // The product is widened first, since 70000 rows of 65535 columns would pass 32 bits.
    if (static_cast<std::uint64_t>(FRows) * FColumns > TXlsWorkbook::MaxCells)
        throw FName.InSheet(FSheet,
            "the sheet claims " + std::to_string(FRows) + " rows of " + std::to_string(FColumns)
                + " columns, more than the " + std::to_string(TXlsWorkbook::MaxCells)
                + " cells a sheet of products is read with");
    FNextRow = 0;
    name = FSheet;
    return true;
}

// Joins the texts of a row in FRowText and notes in FOffsets where each one ends. The cells "Mug",
// empty and "12" give "Mug12", the offsets 0, 3, 5 and the columns 0 and 2.
bool TFreeXlReader::NextRow(TSheetRow& row)
{
    while (FNextRow < FRows) {
        const std::uint32_t at = FNextRow++;
        row.Number = at + 1;
        row.Width = TSheetRow::NoEnd;
        row.Texts.clear();
        row.Columns.clear();
        FRowText.clear();
        FOffsets.assign(1, 0);
        std::vector<std::size_t> columns;
        for (std::uint16_t column = 0; column < FColumns; ++column) {
            FreeXL_CellValue cell {};
            if (freexl_get_cell_value(FHandle, at, column, &cell) != FREEXL_OK)
                throw FName.Damaged("row " + std::to_string(at + 1) + " of sheet " + FSheet + " cannot be read");
            // FreeXL delivers dates and times as text, in the same member as strings. Kinds
            // without a case of their own add nothing and so count as empty.
            switch (cell.type) {
            case FREEXL_CELL_INT:
                FRowText += std::to_string(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                FRowText += NumberCellText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                FRowText += cell.value.text_value ? cell.value.text_value : "";
                break;
            default:
                break;
            }
            // Only a cell that made the text longer gets a column and an offset, so empty cells
            // leave no entry in the row.
            if (FRowText.size() > FOffsets.back()) {
                columns.push_back(column);
                FOffsets.push_back(FRowText.size());
            }
        }
        // A row without any text is passed over but keeps its number: if row 2 is empty, row 3
        // follows row 1.
        if (columns.empty())
            continue;
        // The views are cut only now, because FRowText may move in memory while it is still
        // growing.
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.Texts.push_back(std::string_view(FRowText).substr(FOffsets[i], FOffsets[i + 1] - FOffsets[i]));
        row.Columns = std::move(columns);
        return true;
    }
    return false;
}

} // namespace dodediz
