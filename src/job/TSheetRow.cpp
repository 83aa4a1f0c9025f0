/*
 * Reads a row in either of its two layouts: an empty Columns means a text's position is its
 * column, otherwise Columns gives it.
 */
#include "job/TSheetRow.h"

#include "base/AsciiText.h"

#include <algorithm>

namespace dodediz {

std::string_view TSheetRow::Cell(std::size_t column) const
{
    if (Columns.empty())
        return column < Texts.size() ? Texts[column] : std::string_view();
    // The binary search needs ascending columns. With Columns 0, 3 column 3 finds Texts[1], while
    // column 2 stops at 3 and yields an empty view.
    const auto at = std::lower_bound(Columns.begin(), Columns.end(), column);
    if (at == Columns.end() || *at != column)
        return {};
    return Texts[static_cast<std::size_t>(at - Columns.begin())];
}

bool TSheetRow::IsBlank() const
{
    return std::all_of(
        Texts.begin(), Texts.end(), [](std::string_view text) { return TrimBlanksAndControls(text).empty(); });
}

std::vector<std::string> TSheetRow::Cells() const
{
    if (Columns.empty())
        return { Texts.begin(), Texts.end() };
    std::vector<std::string> cells(Columns.empty() ? 0 : Columns.back() + 1);
    for (std::size_t i = 0; i < Texts.size(); ++i)
        cells[Columns[i]] = std::string(Texts[i]);
    return cells;
}

} // namespace dodediz
