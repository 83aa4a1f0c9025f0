#pragma once

#include "job/TProduct.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

class TProject;

// Products as spreadsheets keep them: CSV (quoted fields may hold
// separators, quotes and line breaks), UTF-8 with or without a byte-order
// mark, CRLF or LF line ends. The header row names the columns in any order
// and letter case: "name" (or "item_name", "product name"), "id" (or
// "item_number", "sku", "product id") and "amount" (or "price"); other
// columns are ignored. The separator is the one of comma, semicolon and tab
// that the header uses most; with semicolon or tab an amount may have a
// decimal comma ("19,95").

// The products of the sheet, in its order; amounts are read as typed ones
// are (TextToAmount), and a product needs a name and an id, as Add Product
// asks. A bad row fails the whole sheet with EDodedizError
// "NAME:LINE: reason", LINE being the line of the file where the row starts.
std::vector<std::unique_ptr<TProduct>> ReadProductSheet(std::string_view bytes, const std::string& sheetName);

// Reads the file through the file layer (never blocks on a FIFO or device)
// and then as above. Fails with "Unable to open file "NAME"" or
// "Stream read error" when it cannot be read.
std::vector<std::unique_ptr<TProduct>> ReadProductSheetFile(const std::string& fileName);

// The job's products as a sheet that ReadProductSheet reads back to the same
// products: a "name,id,amount" header, one row a product, CRLF line ends,
// fields quoted only when they need it, amounts as AmountToText writes them.
std::string ProductSheetText(const TProject& job);

} // namespace dodediz
