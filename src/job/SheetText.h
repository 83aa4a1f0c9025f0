#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// A spreadsheet's bytes as UTF-8 text, whatever the program that saved it
// used: UTF-8 with or without its byte-order mark, UTF-16 with its mark
// (Excel's "Unicode Text"), or else, when the bytes are not UTF-8,
// windows-1252 (Excel's plain "CSV" on Windows, LibreOffice by default).
struct TSheetText {
    // The text: a view into the bytes when they are UTF-8 already, else
    // into Converted.
    std::string_view Text;
    std::string Converted;
    // Said once by the import when the text was not UTF-8 ("read as
    // windows-1252"); empty otherwise.
    std::string Note;
};

// Workbooks never come here: they are known by their content first
// (WorkbookFile.h). The bytes must outlive the result.
TSheetText DecodeSheetBytes(std::string_view bytes, const std::string& sheetName);

} // namespace dodediz
