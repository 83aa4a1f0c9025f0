#pragma once

#include "job/ISheetRows.h"

#include <string>

namespace dodediz {

// A workbook's sheets, in the workbook's order, each read as rows.
class IWorkbook : public ISheetRows {
public:
    // Moves to the first row of the next sheet and gives its name; false
    // after the last sheet.
    virtual bool NextSheet(std::string& name) = 0;
};

} // namespace dodediz
