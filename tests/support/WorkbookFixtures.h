#pragma once

#include <string>
#include <vector>

namespace dodediz::test {

// Small workbooks made by the tests themselves, written with libzip as the
// programs that make them lay them out.

struct TZipEntry {
    std::string Name;
    std::string Bytes;
    // Stored as it is (an OpenDocument's mimetype) rather than deflated.
    bool Stored = false;
};

// A ZIP archive of these entries, in this order.
std::string ZipBytes(const std::vector<TZipEntry>& entries);

// A sheet as rows of cells. A cell "n:19.95" is a number stored so, a cell
// "f:A1*2=4" a formula with its cached value; "" is an empty cell; any
// other text is a string.
struct TFixtureSheet {
    std::string Name;
    std::vector<std::vector<std::string>> Rows;
};

// How a writer lays out an .xlsx: Excel (shared strings, every row and cell
// named by its reference, the sheet's dimension), or another program
// (strings inline, no shared strings part, no references).
enum class TXlsxWriter { Excel, Inline };

std::string XlsxBytes(const std::vector<TFixtureSheet>& sheets, TXlsxWriter writer = TXlsxWriter::Excel);

// An .xlsx package around parts given as they are: each sheet's XML by its
// name, and the shared strings part ("" for none).
std::string XlsxPackage(
    const std::vector<std::pair<std::string, std::string>>& sheetsXml, const std::string& sharedStringsXml = {});

// An .ods as LibreOffice writes it; OdsPackage wraps the tables' XML
// (table:table elements) as it is.
std::string OdsBytes(const std::vector<TFixtureSheet>& sheets);
std::string OdsPackage(const std::string& tablesXml);

// A text escaped for XML.
std::string XmlEscaped(const std::string& text);

} // namespace dodediz::test
