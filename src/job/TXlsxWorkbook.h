#pragma once

#include "job/IWorkbook.h"
#include "job/TZipArchive.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dodediz {

class TWorksheetStream;

// An Office Open XML workbook (.xlsx) as Excel, LibreOffice and Google
// Sheets write it: its worksheets in the workbook's order (workbook.xml
// and its relationships), each read as it unpacks. A cell's text is its
// shared or inline string, or a formula's cached value (never computed),
// or a number as NumberCellText writes it; what a sheet claims of its
// dimension is not read.
class TXlsxWorkbook : public IWorkbook {
public:
    // The bytes must outlive the workbook. Fails when the archive holds no
    // workbook, or a damaged one.
    TXlsxWorkbook(std::string_view bytes, const std::string& fileName);
    ~TXlsxWorkbook() override;
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    bool NextSheet(std::string& name) override;
    bool NextRow(TSheetRow& row) override;
    bool Lasts(std::string_view text) const override;

    static constexpr const char* Kind = "an Excel workbook (.xlsx)";

    // The shared strings, one after another in one text.
    struct TSharedStrings {
        std::string Text;
        std::vector<std::pair<std::size_t, std::size_t>> Spans; // offset and size
        std::string_view At(std::size_t index) const
        {
            return std::string_view(Text).substr(Spans[index].first, Spans[index].second);
        }
    };

private:
    struct TSheetPart {
        std::string Name;
        std::string Entry;
    };
    void ReadWorkbookPart(const std::string& entry);

    TZipArchive FArchive;
    std::vector<TSheetPart> FSheets;
    std::size_t FNext = 0;
    TSharedStrings FStrings;
    std::unique_ptr<TWorksheetStream> FSheet;
};

} // namespace dodediz
