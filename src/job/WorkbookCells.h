#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dodediz {

// What every workbook reader shares about its cells.

// The most columns a sheet has (Excel's XFD, LibreOffice's since 7.4):
// cells past them are not read.
constexpr std::size_t MaxSheetColumns = 16384;
// What a part of a workbook may unpack to: a sheet of a million rows of
// fifty columns stays below it.
constexpr std::uint64_t MaxPartBytes = std::uint64_t { 512 } * 1024 * 1024;
// Small parts (relationships, the workbook's list of sheets, the
// manifest).
constexpr std::uint64_t MaxSmallPartBytes = std::uint64_t { 16 } * 1024 * 1024;

// A number as the workbook stores it (a double), as a person reads the
// cell: 15 significant digits, as spreadsheets show them ("19.95", never
// "19.949999999999999"), and a whole number without a decimal part
// ("12345", never "12345.0").
std::string NumberCellText(double value);

// The number an XML attribute or element holds ("19.95", "-1E-3"), or
// nothing when it is none.
std::optional<double> XmlNumber(std::string_view text);

// Office Open XML's escapes of characters XML cannot hold: "_x000D_" is a
// carriage return, "_x005F_" the underscore itself.
std::string UnescapedOoxmlText(std::string_view text);

} // namespace dodediz
