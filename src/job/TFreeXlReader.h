#pragma once

#include "job/TSheetRow.h"
#include "job/TWorkbookName.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

// An Excel 97-2003 workbook read through FreeXL, which opens a file by its
// name and reads it whole: it is handed a private copy of the bytes (a
// memory file only this process can reach). FreeXL believes what a file
// claims, so what the compound file's header, its first directory sector
// and its workbook stream (read through libolecf) claim is checked first:
// the sectors of its tables, its entries' names, a password, and no sheet
// of more than TXlsWorkbook::MaxCells cells. Run in a process of its own
// (TXlsWorkbook), which a fault of FreeXL's ends alone.
class TFreeXlReader {
public:
    TFreeXlReader(std::string_view bytes, const std::string& fileName);
    ~TFreeXlReader();
    TFreeXlReader(const TFreeXlReader&) = delete;
    TFreeXlReader& operator=(const TFreeXlReader&) = delete;

    bool NextSheet(std::string& name);
    // The next row of the sheet that holds a cell; views valid until the next.
    bool NextRow(TSheetRow& row);

private:
    TWorkbookName FName;
    const void* FHandle = nullptr;
    int FCopy = -1;
    unsigned FSheets = 0;
    unsigned FNextSheet = 0;
    std::string FSheet;
    std::uint32_t FRows = 0;
    std::uint16_t FColumns = 0;
    std::uint32_t FNextRow = 0;
    std::string FRowText;
    std::vector<std::size_t> FOffsets;
};

} // namespace dodediz
