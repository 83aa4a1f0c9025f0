#pragma once

#include "job/SheetColumns.h"
#include "job/TProduct.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

class TProject;

// Products as spreadsheets and shop systems save them: CSV (quoted fields
// may hold separators, quotes and line breaks) in UTF-8, UTF-16 or
// windows-1252 (SheetText.h), CRLF, LF or CR line ends, separated by the
// comma, semicolon or tab that the header uses most; or a workbook (.xlsx,
// .ods, .xls: WorkbookFile.h), known by its content, of which the first
// sheet with a header is read. Every kind gives the same rows of cells to
// the same rules. The header is the first of the first ten lines (a
// workbook's rows that hold something) that names a name and an amount
// column (title lines before it are skipped); its columns are found by the
// names shops give them (SheetColumns.h), and amounts are read as
// spreadsheets show them (SheetAmount.h).
//
// A shop's variants become products of their own: a row belongs to the
// product its parent column names, where the sheet has one, or else to the
// product above it (the same handle, or the shop's variant marker). Without
// a name it takes that product's name followed by its option values
// ("T-Shirt - Red / M"); its id is its own where no other row gives it, a
// key its product's variants share followed by its option values. A row
// without an amount that is a parent or a group (its variants follow, or
// the shop marks it so) is skipped.

// What an import did besides the products: the columns it used, the
// encoding it read, the lines it skipped, the names PayPal will refuse.
struct TProductSheet {
    std::vector<std::unique_ptr<TProduct>> Products;
    std::vector<std::string> Notes;
};

// The products of the sheet, in its order, and its notes. A bad row (a name
// and a price but no usable id, an amount that is not one, a broken quote)
// fails the whole sheet with EDodedizError "NAME:LINE: reason", LINE being
// the line of the file where the row starts, or for a workbook "NAME, sheet
// SHEET, row ROW: reason"; a damaged or protected workbook is named as one.
TProductSheet ReadProductSheetReport(
    std::string_view bytes, const std::string& sheetName, const TSheetColumnChoice& choice = {});
std::vector<std::unique_ptr<TProduct>> ReadProductSheet(std::string_view bytes, const std::string& sheetName);

// Reads the file through the file layer (never blocks on a FIFO or device)
// and then as above. Fails with "Unable to open file "NAME"" or
// "Stream read error" when it cannot be read.
TProductSheet ReadProductSheetFileReport(const std::string& fileName, const TSheetColumnChoice& choice = {});
std::vector<std::unique_ptr<TProduct>> ReadProductSheetFile(const std::string& fileName);

// The job's products as a sheet that ReadProductSheet reads back to the same
// products: a "name,id,amount" header, one row a product, CRLF line ends,
// fields quoted only when they need it, amounts as AmountToText writes them.
std::string ProductSheetText(const TProject& job);

} // namespace dodediz
