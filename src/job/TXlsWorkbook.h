#pragma once

#include "job/IWorkbook.h"
#include "job/TWorkbookName.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dodediz {

// An Excel 97-2003 workbook (.xls), read through FreeXL. FreeXL opens a
// file by its name and reads it whole, so it is handed a private copy of
// the bytes the file layer has read (a memory file only this process can
// reach), never the seller's file. FreeXL makes a table of every cell a
// sheet claims to span: a sheet that claims more than MaxCells is refused.
// Where the program was built without FreeXL (Windows) every .xls is
// refused with a message that says how to save it instead.
class TXlsWorkbook : public IWorkbook {
public:
    // A 5,000-row sheet of 200 columns, the most a catalogue of Excel 97
    // would have; FreeXL holds 16 bytes for each.
    static constexpr std::uint64_t MaxCells = 4 * 1024 * 1024;
    // The largest .xls file read: Excel 97's own sheets stop at 65,536 rows.
    static constexpr std::size_t MaxFileBytes = 256 * 1024 * 1024;

    TXlsWorkbook(std::string_view bytes, const std::string& fileName);
    ~TXlsWorkbook() override;
    TXlsWorkbook(const TXlsWorkbook&) = delete;
    TXlsWorkbook& operator=(const TXlsWorkbook&) = delete;

    bool NextSheet(std::string& name) override;
    bool NextRow(TSheetRow& row) override;
    bool Lasts(std::string_view) const override { return false; }

    static constexpr const char* Kind = "an Excel 97-2003 workbook (.xls)";
    // "NAME is larger than any Excel 97-2003 workbook of products (256 MB): ..."
    static EDodedizError TooLarge(const std::string& fileName);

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
