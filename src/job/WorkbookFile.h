#pragma once

#include "job/IWorkbook.h"

#include <memory>
#include <string>
#include <string_view>

namespace dodediz {

// The workbook that the bytes hold, known by its content whatever the
// file is called (an .xlsx saved as products.csv is a workbook): Office
// Open XML (.xlsx), OpenDocument (.ods) or Excel 97-2003 (.xls). Nothing
// when the bytes are no workbook (CSV text). Fails with EDodedizError for
// a ZIP archive that holds no workbook, and for a damaged or
// password-protected workbook, naming the file and what it is. The bytes
// must outlive the workbook.
std::unique_ptr<IWorkbook> OpenWorkbook(std::string_view bytes, const std::string& fileName);

// Whether a file's first bytes (its first 64 KB) are a workbook's, as
// OpenWorkbook would take it: for the window, which takes a dropped
// workbook whatever it is called.
constexpr std::size_t WorkbookStartBytes = 64 * 1024;
bool LooksLikeWorkbook(std::string_view start);

// Whether the bytes start as a compound file does (an .xls, or a
// password-protected .xlsx): its first XlsMagicBytes bytes are enough.
constexpr std::size_t XlsMagicBytes = 8;
bool IsXlsStart(std::string_view start);

} // namespace dodediz
