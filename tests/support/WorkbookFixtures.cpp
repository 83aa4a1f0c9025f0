/*
 * Writes small .xlsx and .ods files in memory from rows of cell texts, so that tests need no files
 * made by a spreadsheet program. XlsxBytes and OdsBytes turn the cells into XML, XlsxPackage and
 * OdsPackage put the parts a workbook needs around it, and ZipBytes packs them all into one
 * archive. The package functions also take XML made by a test, which they pass on as it is. A
 * libzip step that Check finds failed ends in std::runtime_error.
 */
#include "WorkbookFixtures.h"

#include <zip.h>

#include <map>
#include <stdexcept>

namespace dodediz::test {

namespace {

constexpr const char* SpreadsheetMl = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* RelationshipsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* PackageRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("writing a workbook fixture: ") + what);
}

// The name of a column counted from 0, with letters as digits from A = 1 to Z = 26 and no zero,
// which is why 1 is taken off before each division. Column 0 gives A and 25 gives Z; for 26, n is
// 27, which gives A, then n is 1 and gives another A: AA.
std::string ColumnLetters(std::size_t column)
{
    std::string letters;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// Only the prefix is looked at. What follows goes into the XML unchecked and unescaped, so a
// fixture must give a plain number there.
bool IsNumber(const std::string& cell)
{
    return cell.starts_with("n:");
}

// Without an equals sign there is no cached value to write, so such a text, "f:abc" for one, is an
// ordinary string.
bool IsFormula(const std::string& cell)
{
    return cell.starts_with("f:") && cell.find('=') != std::string::npos;
}

// One filled cell. For the Excel layout a string is only an index into the shared strings: the map
// finds the index of a text already met, and order keeps the texts so that each stands at its own
// index. Both are filled here and must be the same two for all sheets of a workbook.
std::string XlsxCell(const std::string& cell, const std::string& reference, TXlsxWriter writer,
    std::map<std::string, std::size_t>& shared, std::vector<std::string>& order)
{
    const std::string r = writer == TXlsxWriter::Excel ? " r=\"" + reference + "\"" : "";
    if (IsNumber(cell))
        return "<c" + r + "><v>" + cell.substr(2) + "</v></c>";
    if (IsFormula(cell)) {
        // The first equals sign ends the formula, so a formula can't hold one itself. In
        // "f:A1*2=4" it is at 6, which gives the formula A1*2 and the value 4.
        const std::size_t equals = cell.find('=');
        return "<c" + r + "><f>" + XmlEscaped(cell.substr(2, equals - 2)) + "</f><v>" + cell.substr(equals + 1)
            + "</v></c>";
    }
    if (writer == TXlsxWriter::Inline)
        return "<c" + r + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + XmlEscaped(cell) + "</t></is></c>";
    // The next free index is the number of texts so far. "Name", "Price", "Name" get 0, 1 and 0
    // again, and order holds two texts.
    const auto [at, added] = shared.try_emplace(cell, order.size());
    if (added)
        order.push_back(cell);
    return "<c" + r + " t=\"s\"><v>" + std::to_string(at->second) + "</v></c>";
}

std::string XlsxSheetXml(const TFixtureSheet& sheet, TXlsxWriter writer, std::map<std::string, std::size_t>& shared,
    std::vector<std::string>& order)
{
    std::string rows;
    // Starts at 1 so that a sheet without cells still has a last column to name below, and width -
    // 1 can't wrap around.
    std::size_t width = 1;
    for (std::size_t r = 0; r < sheet.Rows.size(); ++r) {
        const std::string number = std::to_string(r + 1);
        rows += writer == TXlsxWriter::Excel ? "<row r=\"" + number + "\">" : "<row>";
        const std::vector<std::string>& cells = sheet.Rows[r];
        width = std::max(width, cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // Excel leaves empty cells out; the other writer writes them empty,
            // so the columns keep their places without references.
            if (cells[c].empty())
                rows += writer == TXlsxWriter::Excel ? "" : "<c/>";
            else
                rows += XlsxCell(cells[c], ColumnLetters(c) + number, writer, shared, order);
        }
        rows += "</row>";
    }
    // Three rows, the widest of four cells, give A1:D3; a sheet without rows gives A1:A1.
    const std::string dimension = writer == TXlsxWriter::Excel ? "<dimension ref=\"A1:" + ColumnLetters(width - 1)
            + std::to_string(std::max<std::size_t>(1, sheet.Rows.size())) + "\"/>"
                                                               : "";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"")
        + SpreadsheetMl + "\" xmlns:r=\"" + RelationshipsNs + "\">" + dimension + "<sheetData>" + rows
        + "</sheetData></worksheet>";
}

std::string OdsCell(const std::string& cell)
{
    if (cell.empty())
        return "<table:table-cell/>";
    // The attribute holds the value a program calculates with, the paragraph the text it shows.
    // Both are the fixture's digits as written, so "n:19.50" keeps its last zero.
    if (IsNumber(cell))
        return "<table:table-cell office:value-type=\"float\" office:value=\"" + cell.substr(2)
            + "\" calcext:value-type=\"float\"><text:p>" + cell.substr(2) + "</text:p></table:table-cell>";
    if (IsFormula(cell)) {
        // Cut at the first equals sign, as in XlsxCell; the cached value is again both the value
        // and the text shown.
        const std::size_t equals = cell.find('=');
        const std::string value = cell.substr(equals + 1);
        return "<table:table-cell table:formula=\"of:=" + XmlEscaped(cell.substr(2, equals - 2))
            + "\" office:value-type=\"float\" office:value=\"" + value + "\"><text:p>" + value
            + "</text:p></table:table-cell>";
    }
    std::string paragraphs;
    std::size_t at = 0;
    // A line break in a cell is a new paragraph, as LibreOffice writes it.
    while (at <= cell.size()) {
        // The last piece has no line break after it and ends at the cell's end. "a\nb" gives
        // paragraphs a and b; "a\n" gives a and an empty one, since at may equal the size once
        // more.
        const std::size_t end = std::min(cell.find('\n', at), cell.size());
        paragraphs += "<text:p>" + XmlEscaped(cell.substr(at, end - at)) + "</text:p>";
        at = end + 1;
    }
    return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\">" + paragraphs
        + "</table:table-cell>";
}

} // namespace

// Fit for element text and for attributes in double quotes; an apostrophe stays as it is. One pass
// over the input means that the ampersands it writes are not escaped again. The bytes of UTF-8
// letters pass through unchanged.
std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string ZipBytes(const std::vector<TZipEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    Check(buffer != nullptr, "a buffer");
    // zip_close gives up the archive's hold on the buffer. This second reference keeps the buffer
    // alive, so that the finished bytes can be read from it afterwards; zip_source_free below lets
    // it go.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    Check(archive != nullptr, "an archive");
    for (const TZipEntry& entry : entries) {
        // The 0 at the end leaves the bytes with the entry, and libzip reads them no sooner than
        // zip_close. The entries must therefore stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.Bytes.data(), entry.Bytes.size(), 0);
        Check(source != nullptr, "an entry");
        const zip_int64_t index = zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        Check(index >= 0, "an entry's name");
        Check(zip_set_file_compression(
                  archive, static_cast<zip_uint64_t>(index), entry.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0)
                == 0,
            "an entry's compression");
    }
    // The archive is written only here, so an entry's data can still fail at this point.
    Check(zip_close(archive) == 0, "the archive");
    Check(zip_source_open(buffer) == 0, "the archive's bytes");
    // The size is found by going to the end; the read needs the position back at the start.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    Check(zip_source_read(buffer, bytes.data(), bytes.size()) == size, "the archive's bytes");
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// A sheet must appear in agreement in four places: its content type, its entry in the workbook,
// the relationship that entry names, and the part itself. The number n ties them together: the
// first sheet has sheetId 1, rId1 and xl/worksheets/sheet1.xml. Sheet names are escaped here, so
// they come in as plain text.
std::string XlsxPackage(
    const std::vector<std::pair<std::string, std::string>>& sheetsXml, const std::string& sharedStringsXml)
{
    std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
                        "Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
                        "PartName=\"/xl/workbook.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    std::string sheets;
    std::string relationships;
    std::vector<TZipEntry> parts;
    for (std::size_t i = 0; i < sheetsXml.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n
            + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheets
            += "<sheet name=\"" + XmlEscaped(sheetsXml[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        // The target is relative to the folder of workbook.xml, so it leaves out xl/.
        relationships += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet"
            + n + ".xml\"/>";
        parts.push_back({ "xl/worksheets/sheet" + n + ".xml", sheetsXml[i].second });
    }
    if (!sharedStringsXml.empty()) {
        types += "<Override PartName=\"/xl/sharedStrings.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        // An id without a number can't clash with a sheet's rId.
        relationships += "<Relationship Id=\"rIdStrings\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                         "Target=\"sharedStrings.xml\"/>";
        parts.push_back({ "xl/sharedStrings.xml", sharedStringsXml });
    }
    types += "</Types>";
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // Ids count only within their own relationships part, so rId1 here and rId1 of the first sheet
    // are different things.
    std::vector<TZipEntry> entries {
        { "[Content_Types].xml", types },
        { "_rels/.rels",
            header + "<Relationships xmlns=\"" + PackageRelationshipsNs
                + "\"><Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"xl/workbook.xml\"/></Relationships>" },
        { "xl/workbook.xml",
            header + "<workbook xmlns=\"" + SpreadsheetMl + "\" xmlns:r=\"" + RelationshipsNs + "\"><sheets>" + sheets
                + "</sheets></workbook>" },
        { "xl/_rels/workbook.xml.rels",
            header + "<Relationships xmlns=\"" + PackageRelationshipsNs + "\">" + relationships + "</Relationships>" },
    };
    entries.insert(entries.end(), parts.begin(), parts.end());
    return ZipBytes(entries);
}

std::string XlsxBytes(const std::vector<TFixtureSheet>& sheets, TXlsxWriter writer)
{
    std::map<std::string, std::size_t> shared;
    std::vector<std::string> order;
    std::vector<std::pair<std::string, std::string>> parts;
    // The sheets come before the strings part, since writing them fills order. A text used on two
    // sheets is stored once.
    for (const TFixtureSheet& sheet : sheets)
        parts.emplace_back(sheet.Name, XlsxSheetXml(sheet, writer, shared, order));
    // Here XlsxCell put the strings into the cells, so order is empty and the package gets no
    // strings part.
    if (writer == TXlsxWriter::Inline)
        return XlsxPackage(parts);
    std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst xmlns=\""
        + std::string(SpreadsheetMl) + "\" count=\"" + std::to_string(order.size()) + "\" uniqueCount=\""
        + std::to_string(order.size()) + "\">";
    // The position in this list is the index the cells hold, so it must follow order. Without
    // xml:space, a reader may drop spaces at a text's ends.
    for (const std::string& text : order)
        strings += "<si><t xml:space=\"preserve\">" + XmlEscaped(text) + "</t></si>";
    strings += "</sst>";
    return XlsxPackage(parts, strings);
}

std::string OdsPackage(const std::string& tablesXml)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string content = header
        + "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
          "office:version=\"1.3\"><office:body><office:spreadsheet>"
        + tablesXml + "</office:spreadsheet></office:body></office:document-content>";
    const std::string manifest = header
        + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
          "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
          "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/><manifest:file-entry "
          "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
    // OpenDocument wants the mimetype first and uncompressed, so that a program can tell the
    // file's type from its first bytes. The other two are deflated by default.
    return ZipBytes({
        { "mimetype", "application/vnd.oasis.opendocument.spreadsheet", true },
        { "content.xml", content },
        { "META-INF/manifest.xml", manifest },
    });
}

std::string OdsBytes(const std::vector<TFixtureSheet>& sheets)
{
    std::string tables;
    for (const TFixtureSheet& sheet : sheets) {
        // Each table closes with one repeated row that stands for over a billion empty cells,
        // 1048000 rows of 1024. A reader that expanded the repeats would have to hold them all.
        tables += "<table:table table:name=\"" + XmlEscaped(sheet.Name) + "\">";
        for (const std::vector<std::string>& row : sheet.Rows) {
            tables += "<table:table-row>";
            for (const std::string& cell : row)
                tables += OdsCell(cell);
            tables += "</table:table-row>";
        }
        // LibreOffice ends a sheet with the rest of its rows, empty.
        tables += "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
                  "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>";
    }
    return OdsPackage(tables);
}

} // namespace dodediz::test
