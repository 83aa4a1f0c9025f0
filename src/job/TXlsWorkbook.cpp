#include "job/TXlsWorkbook.h"

#include "job/WorkbookCells.h"

#ifdef DODEDIZ_HAVE_FREEXL
#include <freexl.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace dodediz {

#ifdef DODEDIZ_HAVE_FREEXL

namespace {

// A private copy of the bytes in memory, by a name FreeXL can open.
int MemoryCopy(std::string_view bytes)
{
    const int descriptor = memfd_create("dodediz-xls", MFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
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

TXlsWorkbook::TXlsWorkbook(std::string_view bytes, const std::string& fileName)
    : FName { fileName, Kind }
{
    if (bytes.size() > MaxFileBytes)
        throw EDodedizError(fileName + " is larger than any Excel 97-2003 workbook of products ("
            + std::to_string(MaxFileBytes / (1024 * 1024)) + " MB): save it as CSV");
    FCopy = MemoryCopy(bytes);
    if (FCopy < 0)
        throw EDodedizError("Unable to open file \"" + fileName + "\"");
    const std::string path = "/proc/self/fd/" + std::to_string(FCopy);
    const int opened = freexl_open(path.c_str(), &FHandle);
    if (opened != FREEXL_OK) {
        FHandle = nullptr;
        close(FCopy);
        throw FName.Damaged(FreeXlError(opened));
    }
    unsigned password = 0;
    unsigned sheets = 0;
    if (freexl_get_info(FHandle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK || password == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(FHandle);
        close(FCopy);
        throw FName.Protected();
    }
    freexl_get_info(FHandle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    FSheets = sheets;
}

TXlsWorkbook::~TXlsWorkbook()
{
    if (FHandle)
        freexl_close(FHandle);
    if (FCopy >= 0)
        close(FCopy);
}

bool TXlsWorkbook::NextSheet(std::string& name)
{
    if (FNextSheet >= FSheets)
        return false;
    const auto index = static_cast<unsigned short>(FNextSheet++);
    const char* sheetName = nullptr;
    if (freexl_get_worksheet_name(FHandle, index, &sheetName) != FREEXL_OK
        || freexl_select_active_worksheet(FHandle, index) != FREEXL_OK
        || freexl_worksheet_dimensions(FHandle, &FRows, &FColumns) != FREEXL_OK)
        throw FName.Damaged("its sheet " + std::to_string(index + 1) + " cannot be read");
    FSheet = sheetName ? sheetName : std::to_string(index + 1);
    if (static_cast<std::uint64_t>(FRows) * FColumns > MaxCells)
        throw FName.InSheet(FSheet,
            "the sheet claims " + std::to_string(FRows) + " rows of " + std::to_string(FColumns)
                + " columns, more than the " + std::to_string(MaxCells) + " cells a sheet of products is read with");
    FNextRow = 0;
    name = FSheet;
    return true;
}

bool TXlsWorkbook::NextRow(TSheetRow& row)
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
            if (FRowText.size() > FOffsets.back()) {
                columns.push_back(column);
                FOffsets.push_back(FRowText.size());
            }
        }
        if (columns.empty())
            continue;
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.Texts.push_back(std::string_view(FRowText).substr(FOffsets[i], FOffsets[i + 1] - FOffsets[i]));
        row.Columns = std::move(columns);
        return true;
    }
    return false;
}

#else

TXlsWorkbook::TXlsWorkbook(std::string_view, const std::string& fileName)
    : FName { fileName, Kind }
{
    throw EDodedizError(fileName
        + " is an Excel 97-2003 workbook (.xls), which this build of the program cannot read: save it as .xlsx "
          "(Excel: File, Save As, Excel Workbook) or as CSV (File, Save As, CSV UTF-8)");
}

TXlsWorkbook::~TXlsWorkbook() = default;

bool TXlsWorkbook::NextSheet(std::string&)
{
    return false;
}

bool TXlsWorkbook::NextRow(TSheetRow&)
{
    return false;
}

#endif

} // namespace dodediz
