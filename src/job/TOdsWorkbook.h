#pragma once

#include "job/IWorkbook.h"
#include "job/TZipArchive.h"

#include <memory>
#include <string>
#include <string_view>

namespace dodediz {

class TOdsContent;

// An OpenDocument spreadsheet (.ods) as LibreOffice writes it: the tables
// of content.xml in their order, read as it unpacks. A number cell's text
// is its office:value as NumberCellText writes it (never the text it shows,
// which a format may have changed), a string cell's its paragraphs'. Empty
// cells and rows repeated a million times cost what one of them costs; a
// covered cell (under a merged one) holds nothing.
class TOdsWorkbook : public IWorkbook {
public:
    // A row that holds something may repeat this often; more is refused.
    static constexpr std::size_t MaxRepeatedRows = 1000;

    // The bytes must outlive the workbook.
    TOdsWorkbook(std::string_view bytes, const std::string& fileName);
    ~TOdsWorkbook() override;
    TOdsWorkbook(const TOdsWorkbook&) = delete;
    TOdsWorkbook& operator=(const TOdsWorkbook&) = delete;

    bool NextSheet(std::string& name) override;
    bool NextRow(TSheetRow& row) override;
    bool Lasts(std::string_view) const override { return false; }

    static constexpr const char* Kind = "an OpenDocument spreadsheet (.ods)";

private:
    TZipArchive FArchive;
    std::unique_ptr<TOdsContent> FContent;
};

} // namespace dodediz
