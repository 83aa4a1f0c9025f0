/*
 * Feeds sheet texts held in memory to the product sheet reader and compares the products, or the
 * exact error text, that come back. Two tests walk tables of cases: sheets that must import, then
 * sheets that must be refused with a file, a line and a reason. Another puts 20,000 equal columns
 * in a header and checks how few are kept, first at the column search and then through a whole
 * import. The last two read back a sheet written from a project, and ask for paths that cannot be
 * opened as sheets.
 */
#include "ProductRows.h"
#include "TestSupport.h"

#include "base/EDodedizError.h"
#include "job/AmountText.h"
#include "job/ProductSheet.h"
#include "job/SheetColumns.h"
#include "job/TProject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace dodediz;
using dodediz::test::ErrorOf;

namespace {

using Row = dodediz::test::TProductRow;
using dodediz::test::Rows;

TEST(ProductSheet, ReadsSheetsAsSpreadsheetsWriteThem)
{
    struct Case {
        const char* what;
        std::string sheet;
        // Empty for a header with no rows under it, which is a valid sheet and not an error.
        std::vector<Row> products;
    };
    // No case passes its separator in: the reader must find comma, semicolon or tab from the text
    // itself. In these literals \xBF can stand right before "name" because n is no hex digit;
    // before a letter from a to f the escape would swallow that letter too.
    const std::vector<Case> cases = {
        { "comma, byte-order mark, CRLF", "\xEF\xBB\xBFname,id,amount\r\nMug,M1,8.5\r\nCap,C2,12\r\n",
            { { "Mug", "M1", 8.5 }, { "Cap", "C2", 12 } } },
        { "LF, no last line end", "name,id,amount\nMug,M1,8.5", { { "Mug", "M1", 8.5 } } },
        { "lone CR", "name,id,amount\rMug,M1,8.5\rCap,C2,1\r", { { "Mug", "M1", 8.5 }, { "Cap", "C2", 1 } } },
        { "semicolon with decimal commas", "Name;Id;Amount\r\nMug;M1;19,95\r\nCap;C2;3\r\n",
            { { "Mug", "M1", 19.95 }, { "Cap", "C2", 3 } } },
        { "tab with decimal commas", "name\tid\tprice\nMug, blue\tM1\t0,5\n", { { "Mug, blue", "M1", 0.5 } } },
        { "quoted separators, quotes and line breaks",
            "name,id,amount\n\"Mug, \"\"large\"\"\",\"M\n1\",\"8.5\"\n\"Cap\r\nred\",C2,1\n",
            { { "Mug, \"large\"", "M\n1", 8.5 }, { "Cap\r\nred", "C2", 1 } } },
        { "a shop export: other names, other order, extra columns",
            "Stock;SKU;Product Name;Description;PRICE\n4;A-1;Mug;\"a mug; blue\";2,25\n", { { "Mug", "A-1", 2.25 } } },
        { "item_name and item_number", "ITEM_NUMBER,Item_Name,Amount\n7,Mug,1e2\n", { { "Mug", "7", 100 } } },
        { "blank lines and rows of empty cells", "name,id,amount\n\nMug,M1,1\n,,\n\n", { { "Mug", "M1", 1 } } },
        { "amount with blanks, name kept as written", "name,id,amount\n Mug ,M1, 2.5 \n", { { " Mug ", "M1", 2.5 } } },
        { "the first of two name columns counts", "name,product name,id,amount\nMug,Other,M1,1\n",
            { { "Mug", "M1", 1 } } },
        { "a header only", "name,id,amount\r\n", {} },
        { "short rows are fine when the columns are there", "id,amount,name,notes\nM1,1,Mug\n",
            { { "Mug", "M1", 1 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rows(ReadProductSheet(c.sheet, "shop.csv")), c.products) << c.what;
}

TEST(ProductSheet, BadRowsNameTheFileTheLineAndTheReason)
{
    struct Case {
        std::string sheet;
        // Compared as a whole, so new wording in the reader needs the same change here.
        const char* error;
    };
    const Case cases[] = {
        { "name,id\nMug,M1\n", "shop.csv:1: the header names no amount column" },
        { "", "shop.csv:1: no header line naming the name, id and amount columns" },
        { "name,id,amount\nMug,M1,1\nCap,C2\n", "shop.csv:3: the row ends before its amount column" },
        { "name,id,amount\nMug,M1,1\nCap,C2,cheap\n", "shop.csv:3: \"cheap\" is an invalid float" },
        { "name,id,amount\nMug,M1,\n", "shop.csv:2: \"\" is an invalid float" },
        { "name,id,amount\nMug,,1\n", "shop.csv:2: the row's id is empty" },
        { "name,id,amount\n\"\",M1,1\n", "shop.csv:2: the row's name is empty" },
        { "name,id,amount\nMug,M1,1e999\n", "shop.csv:2: Floating point overflow" },
        // Grouping by threes only.
        { "name;id;amount\nMug;M1;1.23.4\n", "shop.csv:2: \"1.23.4\" is an invalid float" },
        { "name;id;amount\nMug;M1;1,2,3\n", "shop.csv:2: \"1,2,3\" is an invalid float" },
        { "name,id,amount\n\"Mug\nlong\",M1,1\nCap,\"C2,2\n\n", "shop.csv:4: a quoted field is not closed" },
        { "name,id,amount\nMug,M1,1\nMu\"g,M2,1\n",
            "shop.csv:3: a double quote out of place (a field with quotes is quoted whole, its quotes doubled)" },
        { "name,id,amount\n\"Mug\nx\"y,M2,1\n",
            "shop.csv:3: a double quote out of place (a field with quotes is quoted whole, its quotes doubled)" },
        { "name,id,amount\rMug,M1,1\rCap,C2,x\r", "shop.csv:3: \"x\" is an invalid float" },
        // The line of the row's start, after a field with line breaks.
        { "name,id,amount\n\"a\nb\nc\",1,1\nCap,C2,x\n", "shop.csv:5: \"x\" is an invalid float" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { ReadProductSheet(c.sheet, "shop.csv"); }), c.error) << c.sheet;
}

TEST(SheetColumns, AHeaderThatRepeatsAColumnTakesItsFirstFewOnly)
{
    struct Case {
        const char* header; // repeated after "name,price"
        // A pointer to member, so that one loop can check a different list of TSheetColumns in
        // each case.
        std::vector<std::size_t> TSheetColumns::*columns;
        std::size_t taken;
    };
    const Case cases[] = {
        { "sku", &TSheetColumns::Ids, 4 },
        { "Product ID", &TSheetColumns::Internal, 4 },
        { "Option1 Value", &TSheetColumns::Options, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::vector<std::string> header { "name", "price" };
        // Fills only the new places: 0 and 1 keep name and price, and 2 to 20001 get the repeated
        // header.
        header.resize(2 + 20000, c.header);
        const TSheetColumns columns = FindSheetColumns(header, {});
        std::vector<std::size_t> first;
        // Columns are kept as positions counted from 0, in header order: with 4 taken, the list is
        // 2, 3, 4, 5.
        for (std::size_t at = 2; at < 2 + c.taken; ++at)
            first.push_back(at);
        EXPECT_EQ(columns.*c.columns, first);
    }
    // A row reads its id from those, and the import names them once each.
    std::string sheet = "name,price";
    for (int i = 0; i < 20000; ++i)
        sheet += ",sku";
    // The row has five fields: the sku columns at 2 and 3 are empty, so the id comes from the one
    // at 4, the third of the four that are kept.
    sheet += "\nMug,1,,,M-1\n";
    const TProductSheet read = ReadProductSheetReport(sheet, "shop.csv");
    EXPECT_EQ(Rows(read.Products), (std::vector<Row> { { "Mug", "M-1", 1 } }));
    EXPECT_EQ(read.Notes.front(), "name from name, id from sku, else sku, else sku or else sku, amount from price");
}

TEST(ProductSheet, WrittenSheetReadsBackToTheSameProducts)
{
    const std::vector<Row> products = {
        { "Mug", "M1", 8.5 },
        { "Mug, \"large\"", "id;2\t", 0.1 + 0.2 },
        { "two\r\nlines", "-", -0.0 },
        { " blanks ", "x", 1e20 },
        { "Tasse \xC3\xA0 caf\xC3\xA9", "\xEF\xBB\xBF", 5e-6 },
        // Amounts a sheet would read two ways are written so that they read one.
        { "Thousandth", "t", 1.234 },
        { "Negative", "n", -999.125 },
    };
    TProject job;
    for (const auto& p : products)
        job.AddProduct(std::make_unique<TProduct>(p.Name, p.Id, p.Amount));
    const std::string sheet = ProductSheetText(job);
    // Pins the written form, which reading back alone would not: CRLF line ends, plain fields
    // without quotes, and a field with a comma quoted whole with its inner quotes doubled.
    EXPECT_TRUE(sheet.starts_with("name,id,amount\r\nMug,M1,8.5\r\n\"Mug, \"\"large\"\"\",")) << sheet;

    std::vector<Row> expected;
    // Names and ids must come back byte for byte, but an amount only as its text form gives it:
    // 0.1 + 0.2 is 0.30000000000000004 as a double, and the text need not keep all those digits.
    for (const auto& p : products)
        expected.push_back({ p.Name, p.Id, TextToAmount(AmountToText(p.Amount)) });
    EXPECT_EQ(Rows(ReadProductSheet(sheet, "out.csv")), expected);
}

TEST(ProductSheet, FileThatCannotBeReadIsNamed)
{
    dodediz::test::TempDir dir;
    EXPECT_EQ(ErrorOf([&] { ReadProductSheetFile(dir.File("missing.csv")); }),
        "Unable to open file \"" + dir.File("missing.csv") + "\"");
#ifdef _WIN32
    // No FIFO here: a folder is no sheet either.
    const std::string fifo = dir.File("fifo.csv");
    // Has to end the test on failure: a path with nothing there gives the same message as the
    // missing file above, so the last check would pass without having met a folder.
    ASSERT_TRUE(std::filesystem::create_directory(fifo));
#else
    // A FIFO is refused at once instead of blocking.
    const std::string fifo = dir.File("fifo.csv");
    // Mode 0600 lets the owner read, so the refusal below is about the kind of file and not its
    // permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
    // Stands before the read because a plain open of a FIFO for reading waits for a writer, and
    // none ever comes here.
    dodediz::test::Deadline deadline(10);
    EXPECT_EQ(ErrorOf([&] { ReadProductSheetFile(fifo); }), "Unable to open file \"" + fifo + "\"");
}

} // namespace
