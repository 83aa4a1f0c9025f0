// Workbooks as Excel, LibreOffice and other programs save them (.xlsx, .ods,
// .xls), read by the same rules as CSV: made here with libzip, or kept as
// files that LibreOffice made (workbooks/make-fixtures.sh).

#include "ProductRows.h"
#include "TestSupport.h"
#include "WorkbookFixtures.h"

#include "job/ProductSheet.h"
#include "job/WorkbookFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace dodediz;
using namespace dodediz::test;

namespace {

using Row = TProductRow;

// The folder is a macro set when the test is built, so the tests do not depend on the directory
// they are started from.
std::string Fixture(const std::string& name)
{
    return ReadBytes(std::string(DODEDIZ_WORKBOOK_FIXTURES) + "/" + name);
}

// LibreOffice's .xls whose products sheet claims (in its DIMENSION record,
// the second of the workbook stream) `rows` rows of `columns` columns.
std::string XlsClaiming(std::uint32_t rows, std::uint16_t columns)
{
    // Patches the claimed size in place, so the file's length and its real cells stay the same and
    // only the claim is false.
    std::string book = Fixture("libreoffice-values.xls");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The four bytes are the record's type and its data length, both low byte first.
    const std::string record("\x00\x02\x0e\x00", 4);
    // If the record is missing altogether, the inner search gives npos, and adding 1 wraps it to
    // 0. The outer search then starts at the beginning and also finds nothing, so the one check
    // below covers both searches.
    const std::size_t at = book.find(record, book.find(record) + 1);
    if (at == std::string::npos)
        return {};
    // The row count stands after the 4-byte record head and the 4-byte first row, hence offset 8,
    // low byte first: 60000 is EA60 in hex and is stored as 60 EA 00 00.
    for (std::size_t i = 0; i < 4; ++i)
        book[at + 8 + i] = static_cast<char>(rows >> (8 * i));
    // The column count follows the two row numbers and the 2-byte first column: 4 + 8 + 2 = 14.
    // For 200 columns the bytes are C8 00.
    book[at + 14] = static_cast<char>(columns & 0xFF);
    book[at + 15] = static_cast<char>(columns >> 8);
    return book;
}

// A catalogue's products under a header, as cells.
const std::vector<std::vector<std::string>> Catalogue = {
    { "Product Name", "SKU", "Price" },
    { "Blue mug", "00123", "n:19.949999999999999" },
    { "Tea towel", "n:12345", "n:7.5" },
};
// What the cells above must become. The SKU stored as text keeps its zeros, the one stored as a
// number is read as 12345, and 19.949999999999999 is the same double as 19.95, so the amounts
// compare equal without a tolerance.
const std::vector<Row> CatalogueProducts = { { "Blue mug", "00123", 19.95 }, { "Tea towel", "12345", 7.5 } };

// An .ods sheet's rows as LibreOffice writes them, by hand.
std::string OdsTable(const std::string& name, const std::string& rows)
{
    // Name and rows go into the XML as they are, so callers must pass text that needs no escaping,
    // or markup they mean to be markup.
    return OdsPackage("<table:table table:name=\"" + name + "\">" + rows + "</table:table>");
}

std::string OdsString(const std::string& text)
{
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

// The value stands in the attribute and the displayed text in the paragraph. They are separate
// parameters so that a test can make them disagree and see which one is read.
std::string OdsNumber(const std::string& value, const std::string& shown)
{
    return "<table:table-cell office:value-type=\"float\" office:value=\"" + value + "\"><text:p>" + shown
        + "</text:p></table:table-cell>";
}

const std::string OdsHeader
    = "<table:table-row>" + OdsString("name") + OdsString("id") + OdsString("price") + "</table:table-row>";

// The text in before lands ahead of sheetData, where a worksheet keeps its dimension element.
// Nothing is escaped or checked, which lets callers pass broken or deeply nested XML on purpose.
std::string XlsxSheetXml(const std::string& inside, const std::string& before = {})
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + before + "<sheetData>"
        + inside + "</sheetData></worksheet>";
}

// The strings stand inside the cells, so a package made from this header needs no shared strings
// part.
const std::string XlsxHeader
    = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>id</t></is>"
      "</c><c r=\"C1\" t=\"inlineStr\"><is><t>price</t></is></c></row>";

// The row number also serves as the id, and the price is fixed: row 2 with Mug is expected back as
// Mug, id 2, amount 1.5. The number must match the row's place in the sheet, since it is written
// into the cell references too.
std::string XlsxProductRow(int row, const std::string& name)
{
    const std::string n = std::to_string(row);
    return "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + name + "</t></is></c><c r=\"B" + n
        + "\"><v>" + n + "</v></c><c r=\"C" + n + "\"><v>1.5</v></c></row>";
}

// LibreOffice's .xls with an empty directory entry before the workbook
// stream's, whose name claims 57,344 bytes: FreeXL, which reads every
// entry's name up to the workbook's, would read that far past the entry.
std::string XlsWithALongEntryName()
{
    std::string book = Fixture("libreoffice-values.xls");
    // Reads four bytes, low byte first. Each goes through unsigned char, because a byte above 127
    // in a signed char would otherwise spread ones over the higher bits.
    const auto little = [&book](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(book[at]))
            | static_cast<std::uint32_t>(static_cast<unsigned char>(book[at + 1])) << 8
            | static_cast<std::uint32_t>(static_cast<unsigned char>(book[at + 2])) << 16
            | static_cast<std::uint32_t>(static_cast<unsigned char>(book[at + 3])) << 24;
    };
    // Writes the lowest bytes of the value, low byte first, and leaves the length of the book
    // unchanged. Both helpers hold the book by reference, so a read sees the writes made before
    // it.
    const auto put = [&book](std::size_t at, std::uint32_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i)
            book[at + i] = static_cast<char>(value >> (8 * i));
    };
    // Entries of 128 bytes in the first directory sector (512-byte sectors):
    // the root, the workbook stream, and two more. The workbook's moves to
    // the fourth, and the tree's links follow it.
    const std::size_t directory = (std::size_t { little(0x30) } + 1) * 512;
    // The header takes the first 512 bytes, so sector n starts at (n + 1) * 512, and the number of
    // the first directory sector stands at offset 30 hex. With directory sector 2, entry 3 would
    // start at 1536 + 384 = 1920.
    const auto entry = [directory](std::size_t index) { return directory + index * 128; };
    // The workbook's entry has to be copied to slot 3 before slot 1 is cleared in the next step,
    // or its name, size and start would be lost.
    book.replace(entry(3), 128, book.substr(entry(1), 128));
    book.replace(entry(1), 128, std::string(128, '\0'));
    // The name's length in bytes stands at offset 64 of an entry. E000 hex is 57344, far more than
    // the 64 bytes an entry has for its name.
    put(entry(1) + 64, 0xE000, 2);
    for (std::size_t index : { 0, 2 }) {
        // Offsets 68, 72 and 76 hold the left sibling, the right sibling and the child, each as an
        // entry number.
        for (std::size_t link = 68; link < 80; link += 4) {
            // Links to slot 1 now go to slot 3, where the workbook is. Links to the former slot 3
            // become FFFFFFFF, which means no entry, because what they pointed to has been
            // overwritten.
            const std::uint32_t to = little(entry(index) + link);
            put(entry(index) + link, to == 1 ? 3 : to == 3 ? 0xFFFFFFFF : to, 4);
        }
    }
    return book;
}

// Compares whole lists of products, so a row too many, a wrong order or a column taken from the
// wrong place fails as surely as a wrong amount.
TEST(WorkbookSheet, WorkbooksAreReadAsTheirProgramsSaveThem)
{
    // The text in what describes the workbook and is used as the trace of a failure; products is
    // the complete list expected, in sheet order.
    struct Case {
        const char* what;
        std::string file;
        std::vector<Row> products;
    };
    // Some results are worked out from several cells. In the shop's sheet the Blue row has no
    // title or SKU, so it takes T-Shirt from the row with the same handle and gets the id
    // t-shirt-Blue. In the formula case the stored 6.5 is expected although 2*3 is 6, which shows
    // that nothing was calculated. In the merged case one cell repeated twice fills both id and
    // price with 3, and a row repeated twice gives two equal products.
    const std::vector<Case> cases = {
        { "an .xlsx as Excel writes it: shared strings, references, a dimension",
            XlsxBytes({ { "Products", Catalogue } }), CatalogueProducts },
        { "an .xlsx as another program writes it: inline strings, no shared strings part",
            XlsxBytes({ { "Products", Catalogue } }, TXlsxWriter::Inline), CatalogueProducts },
        { "an .ods as LibreOffice writes it, a million empty rows after the products",
            OdsBytes({ { "Products", Catalogue } }), CatalogueProducts },
        { "a cover sheet before the catalogue",
            XlsxBytes({ { "Cover", { { "Spring catalogue" }, { "Prices in EUR" } } }, { "Products", Catalogue } }),
            CatalogueProducts },
        { "a title row and empty rows above the header, other columns beside",
            XlsxBytes({ { "Products",
                { { "Our products" }, {}, {}, { "Added", "Product Name", "Notes", "SKU", "Price" },
                    { "n:46082", "Blue mug", "dishwasher safe", "B-1", "n:19.95" } } } }),
            { { "Blue mug", "B-1", 19.95 } } },
        { "a formula's cached value, never computed",
            XlsxBytes({ { "Products", { { "name", "id", "price" }, { "Mug", "M1", "f:2*3=6.5" } } } }),
            { { "Mug", "M1", 6.5 } } },
        { "a shop's variants, by the rules of its CSV",
            XlsxBytes({ { "Products",
                { { "Handle", "Title", "Option1 Value", "Variant SKU", "Variant Price" },
                    { "t-shirt", "T-Shirt", "Red", "TS-R", "n:19.95" }, { "t-shirt", "", "Blue", "", "n:21" } } } }),
            { { "T-Shirt - Red", "TS-R", 19.95 }, { "T-Shirt - Blue", "t-shirt-Blue", 21 } } },
        { "an .ods number is its value, whatever its format shows",
            OdsTable("Products",
                OdsHeader + "<table:table-row>" + OdsString("Mug") + OdsNumber("7", "007")
                    + OdsNumber("19.95", "19,95 €") + "</table:table-row>"),
            { { "Mug", "7", 19.95 } } },
        { "an .ods cell's paragraphs, spaces and comment",
            OdsTable("Products",
                OdsHeader
                    + "<table:table-row><table:table-cell office:value-type=\"string\"><office:annotation><text:p>"
                      "not the name</text:p></office:annotation><text:p>Red<text:s text:c=\"2\"/>mug</text:p>"
                      "<text:p>large</text:p></table:table-cell>"
                    + OdsString("R-1") + OdsNumber("2", "2") + "</table:table-row>"),
            { { "Red  mug\nlarge", "R-1", 2 } } },
        { "an .ods merged title over covered cells, repeated columns and rows",
            OdsTable("Products",
                "<table:table-row><table:table-cell table:number-columns-spanned=\"3\" "
                "office:value-type=\"string\"><text:p>Catalogue</text:p></table:table-cell>"
                "<table:covered-table-cell table:number-columns-repeated=\"2\"/></table:table-row>"
                "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
                "table:number-columns-repeated=\"16384\"/></table:table-row>"
                    + OdsHeader + "<table:table-row>" + OdsString("Mug")
                    + "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
                      "office:value=\"3\"><text:p>3</text:p></table:table-cell></table:table-row>"
                      "<table:table-row table:number-rows-repeated=\"2\">"
                    + OdsString("Cap") + OdsString("C") + OdsNumber("1", "1") + "</table:table-row>"),
            { { "Mug", "3", 3 }, { "Cap", "C", 1 }, { "Cap", "C", 1 } } },
        { "an .xlsx LibreOffice saved", Fixture("libreoffice.xlsx"),
            { { "Blue mug", "00123", 19.95 }, { "Tea towel, \"linen\"", "12345", 7.5 },
                { "Caf\xC3\xA9 cr\xC3\xA8me", "CC-1", 15 } } },
#ifndef _WIN32
        { "an .xls LibreOffice saved, through FreeXL", Fixture("libreoffice-values.xls"),
            { { "Blue mug", "00123", 19.95 }, { "Tea towel, \"linen\"", "12345", 7.5 },
                { "Caf\xC3\xA9 cr\xC3\xA8me", "CC-1", 15 } } },
        { "an .xls whose sheet claims a size within bounds", XlsClaiming(1000, 200),
            { { "Blue mug", "00123", 19.95 }, { "Tea towel, \"linen\"", "12345", 7.5 },
                { "Caf\xC3\xA9 cr\xC3\xA8me", "CC-1", 15 } } },
#endif
    };
    for (const Case& c : cases) {
        // The trace adds the case to failures inside the inner loop, whose own messages name only
        // the file name.
        SCOPED_TRACE(c.what);
        // Known by their content: named .csv, they are read as the workbooks they are.
        for (const char* name : { "catalogue.xlsx", "products.csv" }) {
            std::vector<Row> products;
            // ReadProductSheet may throw, so the error text is compared first. ASSERT ends the
            // test here, because products would still be empty and the next check would only hide
            // the real message.
            ASSERT_EQ(ErrorOf([&] { products = Rows(ReadProductSheet(c.file, name)); }), "<no error>") << name;
            EXPECT_EQ(products, c.products) << name;
        }
    }
}

TEST(WorkbookSheet, TheImportSaysWhichSheetAndColumnsItUsedAndWhatItSkipped)
{
    // Sets up one sheet for each kind of note: two sheets without a usable header, the second of
    // them empty, two rows above the header, and a Hoodie row of type variable that has no price.
    const TProductSheet sheet
        = ReadProductSheetReport(XlsxBytes({ { "Cover", { { "Spring catalogue" } } }, { "Notes", {} },
                                     { "Products",
                                         { { "Our products" }, {}, { "Title", "Variant SKU", "Variant Price", "Type" },
                                             { "Hoodie", "H", "", "variable" }, { "Mug", "M1", "n:2" } } } }),
            "catalogue.xlsx");
    EXPECT_EQ(Rows(sheet.Products), (std::vector<Row> { { "Mug", "M1", 2 } }));
    // The order of the notes is part of the expectation: columns, sheet, rows before the header,
    // skipped rows. Row numbers count from the top of the sheet, empty rows included: title 1,
    // empty 2, header 3, so Hoodie is row 4.
    EXPECT_EQ(sheet.Notes,
        (std::vector<std::string> { "name from Title, id from Variant SKU, amount from Variant Price",
            "products from sheet Products of catalogue.xlsx, after sheets Cover, Notes, which name no name and amount "
            "column in its first ten rows",
            "rows 1 to 2 before the header were skipped",
            "1 row was skipped: products whose variants follow, groups, and rows without a price: row 4" }));
}

// Checks the full text of each message, because the seller has to find the bad cell from it. A
// change of wording in the reader therefore has to be made here as well.
TEST(WorkbookSheet, BadCellsNameTheFileTheSheetAndTheRow)
{
    // The file is read under the name catalogue.xlsx in each case, even when it is an .ods or
    // .xls, so the kind of workbook named in a message must come from its content.
    struct Case {
        const char* what;
        std::string file;
        std::string error;
    };
    const std::string oneRow = XlsxSheetXml(XlsxHeader + XlsxProductRow(2, "Mug"));
    // Empty rows count in row numbers: header 1, Mug 2, empty 3, so the bad amount cheap is in row
    // 4. The archive cut to 600 bytes has lost the directory that a ZIP file keeps at its end. The
    // shared string case asks for index 7 where the workbook has one string. The claimed .xls size
    // is refused by its product, 60000 * 100 = 6000000 against 4194304, while the 1000 * 200 =
    // 200000 of the earlier test is read.
    const std::vector<Case> cases = {
        { "an amount that is none",
            XlsxBytes(
                { { "Products", { { "name", "id", "price" }, { "Mug", "M1", "n:1" }, {}, { "Cap", "C", "cheap" } } } }),
            "catalogue.xlsx, sheet Products, row 4: \"cheap\" is an invalid float" },
        { "no id", OdsBytes({ { "Stock", { {}, { "name", "id", "price" }, { "Mug", "", "n:1" } } } }),
            "catalogue.xlsx, sheet Stock, row 3: the row's id is empty" },
        { "no sheet with a header",
            XlsxBytes({ { "Cover", { { "Spring" } } }, { "Products", { { "name", "id" }, { "Mug", "M" } } } }),
            "catalogue.xlsx: no sheet has a header naming a name and an amount column in its first ten rows (sheets "
            "Cover, Products)" },
        { "no sheet at all", XlsxPackage({}), "catalogue.xlsx: the workbook has no sheet" },
        { "a row that holds something repeated past belief",
            OdsTable("Products",
                OdsHeader + "<table:table-row table:number-rows-repeated=\"1000000\">" + OdsString("Mug")
                    + OdsString("M") + OdsNumber("1", "1") + "</table:table-row>"),
            "catalogue.xlsx, sheet Products, row 2: the row is repeated 1000000 times, more than a sheet of products "
            "repeats a row (1000)" },
        { "a ZIP archive that holds no workbook", ZipBytes({ { "readme.txt", "hello" } }),
            "catalogue.xlsx is a ZIP archive, not a workbook or CSV: save the sheet as CSV from the program that made "
            "it" },
        { "a workbook cut short", XlsxBytes({ { "Products", Catalogue } }).substr(0, 600),
            "catalogue.xlsx is a damaged Excel workbook (.xlsx): its ZIP container cannot be read (Not a zip "
            "archive)" },
        { "a sheet that is no XML", XlsxPackage({ { "Products", "<worksheet><sheetData><row></sheetData>" } }),
            "catalogue.xlsx is a damaged Excel workbook (.xlsx): xl/worksheets/sheet1.xml, line 1: mismatched tag" },
        { "a shared string the workbook lacks",
            XlsxPackage({ { "Products", XlsxSheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>") } },
                "<sst><si><t>name</t></si></sst>"),
            "catalogue.xlsx is a damaged Excel workbook (.xlsx): xl/worksheets/sheet1.xml, line 1: row 1 names a "
            "shared string the workbook lacks" },
        { "a workbook without its sheet's part",
            ZipBytes({ { "[Content_Types].xml", "<Types/>" },
                { "xl/workbook.xml",
                    "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<sheets><sheet name=\"Products\" r:id=\"rId1\"/></sheets></workbook>" },
                { "xl/_rels/workbook.xml.rels",
                    "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                    "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                    "</Relationships>" } }),
            "catalogue.xlsx is a damaged Excel workbook (.xlsx): it has no xl/worksheets/sheet1.xml" },
        { "a password on an .xlsx", Fixture("protected.xlsx"),
            "catalogue.xlsx is a password-protected Excel workbook (.xlsx): it cannot be read without its password; "
            "save it without one, or as CSV" },
        { "a password on an .ods", Fixture("protected.ods"),
            "catalogue.xlsx is a password-protected OpenDocument spreadsheet (.ods): it cannot be read without its "
            "password; save it without one, or as CSV" },
#ifdef _WIN32
        { "an .xls where FreeXL is not built", Fixture("libreoffice.xls"),
            "catalogue.xlsx is an Excel 97-2003 workbook (.xls), which this build of the program cannot read: save it "
            "as .xlsx (Excel: File, Save As, Excel Workbook) or as CSV (File, Save As, CSV UTF-8)" },
#else
        { "an .xls cut short", Fixture("libreoffice.xls").substr(0, 1000),
            "catalogue.xlsx is a damaged Excel 97-2003 workbook (.xls): its compound file is cut short or broken" },
        { "a password on an .xls", Fixture("protected.xls"),
            "catalogue.xlsx is a password-protected Excel 97-2003 workbook (.xls): it cannot be read without its "
            "password; save it without one, or as CSV" },
        // FreeXL would make a table of every cell a sheet claims, as it opens it.
        { "an .xls sheet claiming 60,000 rows of 100 columns", XlsClaiming(60000, 100),
            "catalogue.xlsx is a damaged Excel 97-2003 workbook (.xls): a sheet claims 6000000 cells, more than the "
            "4194304 a sheet of products is read with" },
        { "an .xls whose header claims a billion allocation sectors",
            Fixture("libreoffice-values.xls").replace(0x2C, 4, std::string("\x00\x00\x00\x40", 4)),
            "catalogue.xlsx is a damaged Excel 97-2003 workbook (.xls): its compound file is cut short or broken" },
        { "an .xls whose directory names an entry past its end", XlsWithALongEntryName(),
            "catalogue.xlsx is a damaged Excel 97-2003 workbook (.xls): its compound file is cut short or broken" },
        // Made by the sheet fuzzer: FreeXL frees what it never allocated, in
        // the process of its own that reads the workbook.
        { "an .xls on which FreeXL fails", Fixture("freexl-fails.xls"),
            "catalogue.xlsx is a damaged Excel 97-2003 workbook (.xls): FreeXL failed on it" },
        // FreeXL reads no formula's value: the cell is empty, and its row is named.
        { "a formula's amount in an .xls", Fixture("libreoffice.xls"),
            "catalogue.xlsx, sheet Products, row 6: \"\" is an invalid float" },
#endif
    };
    // The result of the read is thrown away: only the message counts, and a file that was read
    // without an error would fail the comparison.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { ReadProductSheet(c.file, "catalogue.xlsx"); }), c.error) << c.what;
    // The seller's choice of a column is looked for in each sheet's header.
    EXPECT_EQ(ErrorOf([] {
        // The sheet's header has Product Name but no Title. The choice must end in an error naming
        // the option and the column, and not fall back to the column that would have been found
        // without it.
        ReadProductSheetReport(XlsxBytes({ { "Products", Catalogue } }), "catalogue.xlsx", { "Title", "", "" });
    }),
        "catalogue.xlsx, sheet Products, row 1: --columns name=Title: no column is called \"Title\"");
}

// A workbook that names sizes it does not have, nests, declares entities or
// unpacks to far more than it packs: each ends in a message or the right
// products, in the time its real cells take (the deadline stops a test that
// believed a size).
TEST(WorkbookSheet, HostileWorkbooksEndInAMessageOrTheRightProducts)
{
    struct Case {
        const char* what;
        std::string file;
        std::string error; // "<no error>": these products
        std::vector<Row> products;
    };
    // The elements are opened and not closed, so the text is also malformed. The expected message
    // is the one about depth, so the limit has to stop the reader before it gets to the end and
    // finds the tags open.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<x>";
    // Each entity after the first repeats the one before it ten times, so a few lines of text
    // stand for a very long one. The expected message names the document type declaration, so the
    // refusal does not depend on how far the entities would expand.
    const std::string laughs
        = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
          "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>";
    // The entity refers to a file outside the workbook. It must meet the same refusal as the
    // nested entities, and no text from such a file may appear in a product or a message.
    const std::string outside
        = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>";
    // The first two cases must still give their one product: the far corner cell and the empty
    // repeated rows hold no name or price and so add nothing. In the third, 100 MB of equal
    // characters pack to a tiny entry, so the ratio limit of 200 applies although the sheet's few
    // real cells are fine.
    const std::vector<Case> cases = {
        { "a dimension claiming the whole grid, a cell in its last corner",
            XlsxPackage({ { "Products",
                XlsxSheetXml(
                    XlsxHeader + XlsxProductRow(2, "Mug") + "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>",
                    "<dimension ref=\"A1:XFD1048576\"/>") } }),
            "<no error>", { { "Mug", "2", 1.5 } } },
        { "a million repeated rows of 16,384 repeated cells",
            OdsTable("Products",
                OdsHeader + "<table:table-row>" + OdsString("Mug") + OdsString("M") + OdsNumber("1", "1")
                    + "</table:table-row><table:table-row table:number-rows-repeated=\"100000000\"><table:table-cell "
                      "table:number-columns-repeated=\"16384\"/></table:table-row>"),
            "<no error>", { { "Mug", "M", 1 } } },
        { "a sheet that unpacks to 100 MB of blanks",
            XlsxPackage(
                { { "Products", XlsxSheetXml(XlsxHeader + std::string(std::size_t { 100 } * 1024 * 1024, ' ')) } }),
            "catalogue.xlsx: xl/worksheets/sheet1.xml unpacks to more than 200 times its packed size, more than a "
            "workbook of products does: save the sheet as CSV",
            {} },
        { "elements nested 100,000 deep", XlsxPackage({ { "Products", XlsxSheetXml(deep) } }),
            "catalogue.xlsx is a damaged Excel workbook (.xlsx): xl/worksheets/sheet1.xml, line 1: its elements nest "
            "deeper than 256",
            {} },
        { "entities that expand a billion times",
            XlsxPackage(
                { { "Products", laughs + XlsxSheetXml("<row><c t=\"inlineStr\"><is><t>&g;</t></is></c></row>") } }),
            "catalogue.xlsx is a damaged Excel workbook (.xlsx): xl/worksheets/sheet1.xml, line 1: it declares a "
            "document type, which no workbook has",
            {} },
        { "an entity naming a file outside",
            XlsxPackage(
                { { "Products", outside + XlsxSheetXml("<row><c t=\"inlineStr\"><is><t>&x;</t></is></c></row>") } }),
            "catalogue.xlsx is a damaged Excel workbook (.xlsx): xl/worksheets/sheet1.xml, line 1: it declares a "
            "document type, which no workbook has",
            {} },
    };
    for (const Case& c : cases) {
        // Made inside the loop, so each case gets its own 20 seconds. The check of 5 seconds below
        // reports a slow case by name, and the deadline is for one that would not end at all.
        const Deadline deadline(20);
        // The steady clock does not jump when the system time is changed, so the measured span is
        // real.
        const auto start = std::chrono::steady_clock::now();
        std::vector<Row> products;
        // When the read throws, the assignment does not happen and products stays empty, which is
        // what the error cases list. The comparison below therefore holds for both kinds of case.
        EXPECT_EQ(ErrorOf([&] { products = Rows(ReadProductSheet(c.file, "catalogue.xlsx")); }), c.error) << c.what;
        EXPECT_EQ(products, c.products) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    }
}

TEST(WorkbookSheet, EntryNamesThatClimbOutStayNamesInsideTheArchive)
{
    // Declared before the CurrentDir object and so destroyed after it, since C++ destroys locals
    // in reverse order. The folder thus outlives the object that made a part of it the current
    // directory.
    const TempDir dir;
    // Two levels deep on purpose: from here ../../escaped.txt leads to the temporary folder
    // itself, so a file that did climb out would land where the test can look for it.
    const std::filesystem::path inner = dir.Path() / "a" / "b";
    std::filesystem::create_directories(inner);
    // Relative names are resolved against the current directory, so an entry unpacked under its
    // own name would be written relative to the inner folder.
    const CurrentDir here(inner);
    // An entry named to climb out of the folder, and a relationship whose
    // target climbs above the archive's root: both stay names.
    std::string book = ZipBytes({ { "[Content_Types].xml", "<Types/>" }, { "../../escaped.txt", "outside" },
        { "xl/workbook.xml",
            "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"Products\" r:id=\"rId1\"/></sheets></workbook>" },
        { "xl/_rels/workbook.xml.rels",
            "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/worksheet\" Target=\"../../../../xl/worksheets/sheet1.xml\"/></Relationships>" },
        { "xl/worksheets/sheet1.xml", XlsxSheetXml(XlsxHeader + XlsxProductRow(2, "Mug")) } });
    // The target has more ../ steps than there are folders above it in the archive. The extra
    // steps stop at the root, so it still names xl/worksheets/sheet1.xml and the product is read.
    EXPECT_EQ(Rows(ReadProductSheet(book, "catalogue.xlsx")), (std::vector<Row> { { "Mug", "2", 1.5 } }));
    // Three checks for one rule, that reading writes no file: not where the name climbs to, not
    // under its bare name, and nothing else in the current folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(inner / "escaped.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(inner));
}

TEST(WorkbookSheet, AnXlsLargerThanFreeXlMayHoldIsRefusedBeforeItIsRead)
{
    const TempDir dir;
    const std::string file = dir.File("huge.xls");
    // Starts from a real .xls so that the file's first bytes still show its kind; a file of zeros
    // alone would not be known as an Excel workbook.
    WriteBytes(file, Fixture("libreoffice-values.xls"));
    // Sparse: the file is never read, so its size costs nothing.
    std::filesystem::resize_file(file, std::uintmax_t { 256 } * 1024 * 1024 + 1);
    // The file is now 268435457 bytes, one more than 256 MB, so this tests the exact edge of the
    // limit. The deadline stops the test if the file were read after all.
    const Deadline deadline(20);
    // The reader that takes a path puts the whole path in its message, where the tests on bytes in
    // memory see the name they passed.
    EXPECT_EQ(ErrorOf([&] { ReadProductSheetFile(file); }),
        file + " is larger than any Excel 97-2003 workbook of products (256 MB): save it as CSV");
}

// The test for a workbook gets only the beginning of a file, so the decision has to be possible
// without the ZIP directory at the end.
TEST(WorkbookSheet, OnlyWorkbooksLookLikeWorkbooks)
{
    struct Case {
        const char* what;
        std::string start;
        bool workbook;
    };
    // The plain ZIP archive is the telling case: it opens with the same signature as .xlsx and
    // .ods, so the signature alone must not be enough.
    const Case cases[] = {
        { "an .xlsx", XlsxBytes({ { "Products", Catalogue } }), true },
        { "an .ods", OdsBytes({ { "Products", Catalogue } }), true },
        { "an .xls", Fixture("libreoffice.xls"), true },
        { "a CSV sheet", "name,id,amount\nMug,M,1\n", false },
        { "another ZIP archive", ZipBytes({ { "readme.txt", "hello" } }), false },
        { "nothing", "", false },
    };
    // Cuts each file to the length the function is meant to be given. Taking a substring from 0 is
    // valid for shorter and even empty text, so the small cases need no special handling.
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeWorkbook(c.start.substr(0, WorkbookStartBytes)), c.workbook) << c.what;
}

} // namespace
