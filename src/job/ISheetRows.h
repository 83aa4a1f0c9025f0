#pragma once

#include "job/TSheetRow.h"

#include <string_view>

namespace dodediz {

// The rows of one sheet, in order.
class ISheetRows {
public:
    virtual ~ISheetRows() = default;

    // The next row; false after the last. Throws EDodedizError naming the
    // file, and the sheet and row where it has them.
    virtual bool NextRow(TSheetRow& row) = 0;
    // Whether a text of a row lasts as long as the rows themselves (a CSV
    // file's text, a workbook's shared strings), so a reader may keep a
    // view of it instead of a copy.
    virtual bool Lasts(std::string_view text) const = 0;
};

} // namespace dodediz
