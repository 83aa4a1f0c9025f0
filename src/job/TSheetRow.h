#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

// One row of a sheet as every kind of spreadsheet file gives it: the texts
// of its cells that hold something, each a view valid until the next row
// is read.
struct TSheetRow {
    static constexpr std::size_t NoEnd = static_cast<std::size_t>(-1);

    // The line of a CSV file where the row starts, or a workbook's row
    // number, both from 1.
    std::size_t Number = 0;
    std::vector<std::string_view> Texts;
    // The column of each text, in order; empty when the texts are the
    // row's cells one after another (a CSV line's fields).
    std::vector<std::size_t> Columns;
    // The columns a CSV line has; a workbook's row has no end.
    std::size_t Width = NoEnd;

    std::string_view Cell(std::size_t column) const;
    bool IsBlank() const;
    // The cells from the first column to the last that holds something.
    std::vector<std::string> Cells() const;
};

} // namespace dodediz
