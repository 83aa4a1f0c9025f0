#pragma once

#include "base/EDodedizError.h"

#include <string>

namespace dodediz {

// A workbook as its messages name it: the file, and what kind of workbook
// it is ("an Excel workbook (.xlsx)").
struct TWorkbookName {
    std::string File;
    std::string Kind;

    // "catalogue.xlsx is a damaged Excel workbook (.xlsx): DETAIL"
    EDodedizError Damaged(const std::string& detail) const;
    // "catalogue.xlsx is a password-protected Excel workbook (.xlsx): ..."
    EDodedizError Protected() const;
    // "catalogue.xlsx, sheet Products: DETAIL"
    EDodedizError InSheet(const std::string& sheet, const std::string& detail) const;
    // "catalogue.xlsx, sheet Products, row 12"
    std::string Where(const std::string& sheet, std::size_t row) const;
};

} // namespace dodediz
