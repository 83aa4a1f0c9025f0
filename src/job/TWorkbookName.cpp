/*
 * Words the errors and places that name a workbook; the errors are returned rather than thrown, so
 * the caller must throw them.
 */
#include "job/TWorkbookName.h"

namespace dodediz {

namespace {

// "an Excel workbook (.xlsx)" without its article.
std::string Bare(const std::string& kind)
{
    // A kind that starts with neither article is returned whole.
    return kind.starts_with("an ") ? kind.substr(3) : kind.starts_with("a ") ? kind.substr(2) : kind;
}

} // namespace

EDodedizError TWorkbookName::Damaged(const std::string& detail) const
{
    return EDodedizError(File + " is a damaged " + Bare(Kind) + ": " + detail);
}

EDodedizError TWorkbookName::Protected() const
{
    return EDodedizError(File + " is a password-protected " + Bare(Kind)
        + ": it cannot be read without its password; save it without one, or as CSV");
}

EDodedizError TWorkbookName::InSheet(const std::string& sheet, const std::string& detail) const
{
    return EDodedizError(File + ", sheet " + sheet + ": " + detail);
}

std::string TWorkbookName::Where(const std::string& sheet, std::size_t row) const
{
    // The row is printed as given, so it must already count from 1, as TSheetRow's Number does.
    return File + ", sheet " + sheet + ", row " + std::to_string(row);
}

} // namespace dodediz
