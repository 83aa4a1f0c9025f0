// What reading a sheet holds at its peak, counted by this program's own
// operator new, which every allocation of the test goes through.

#include "WorkbookFixtures.h"
#include "job/ProductSheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> BytesInUse { 0 };
std::atomic<std::size_t> PeakBytes { 0 };

// Each block starts with its size, so that delete can count it back.
struct alignas(std::max_align_t) TBlockHeader {
    std::size_t Size;
};

} // namespace

void* operator new(std::size_t size)
{
    void* block = std::malloc(sizeof(TBlockHeader) + size);
    if (!block)
        throw std::bad_alloc();
    static_cast<TBlockHeader*>(block)->Size = size;
    const std::size_t now = BytesInUse.fetch_add(size) + size;
    std::size_t peak = PeakBytes.load();
    while (now > peak && !PeakBytes.compare_exchange_weak(peak, now)) { }
    return static_cast<TBlockHeader*>(block) + 1;
}

void operator delete(void* memory) noexcept
{
    if (!memory)
        return;
    TBlockHeader* block = static_cast<TBlockHeader*>(memory) - 1;
    BytesInUse.fetch_sub(block->Size);
    std::free(block);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace {

using namespace dodediz;

// The most bytes `action` had allocated at once.
std::size_t PeakOf(const std::function<void()>& action)
{
    const std::size_t before = BytesInUse.load();
    PeakBytes.store(before);
    action();
    return PeakBytes.load() - before;
}

TEST(SheetMemory, AHeaderThatRepeatsAnIdColumnCostsItsOwnBytesAndNothingPerRow)
{
    // The same 5,000 products under a header that names the id column once,
    // and under one that names it 1,000 times.
    const auto sheet = [](const std::string& id, int repeats) {
        std::string text = "name,price";
        for (int i = 0; i < repeats; ++i)
            text += "," + id;
        text += "\n";
        for (int i = 0; i < 5000; ++i)
            text += "Mug " + std::to_string(i) + ",1.5,M-" + std::to_string(i) + "\n";
        return text;
    };
    for (const char* id : { "sku", "Product ID" }) {
        SCOPED_TRACE(id);
        const std::string once = sheet(id, 1);
        const std::string repeated = sheet(id, 1000);
        std::size_t products = 0;
        const auto read = [&products](const std::string& text) {
            return PeakOf([&] { products = ReadProductSheet(text, "shop.csv").size(); });
        };
        const std::size_t peakOnce = read(once);
        ASSERT_EQ(products, 5000u);
        const std::size_t peakRepeated = read(repeated);
        ASSERT_EQ(products, 5000u);
        // The longer header as the header search splits and compares it: a
        // few dozen bytes for each of its bytes.
        EXPECT_LE(peakRepeated, peakOnce + 64 * (repeated.size() - once.size()))
            << "once: " << peakOnce << " bytes, repeated: " << peakRepeated << " bytes";
    }
}

// What a workbook claims (a dimension over the whole grid, a hundred million
// empty rows of 16,384 empty cells, a part that unpacks to a hundred
// megabytes of blanks) costs nothing: the read holds what its real cells
// hold, about what the same products cost as CSV.
TEST(SheetMemory, AWorkbookCostsWhatItsCellsHoldNotWhatItClaims)
{
    using namespace dodediz::test;
    const std::string header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c><c r=\"B1\" "
                               "t=\"inlineStr\"><is><t>id</t></is></c><c r=\"C1\"><v>1</v></c></row>";
    const auto sheet = [](const std::string& inside, const std::string& before = {}) {
        return "<worksheet><dimension ref=\"A1:XFD1048576\"/>" + before + "<sheetData>" + inside
            + "</sheetData></worksheet>";
    };
    std::string rows;
    std::string csv = "name,id,price\n";
    for (int i = 2; i < 2002; ++i) {
        const std::string n = std::to_string(i);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Mug " + n + "</t></is></c><c r=\"B" + n
            + "\"><v>" + n + "</v></c><c r=\"C" + n + "\"><v>1.5</v></c></row>";
        csv += "Mug " + n + "," + n + ",1.5\n";
    }
    const std::string priceHeader = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c><c r=\"B1\" "
                                    "t=\"inlineStr\"><is><t>id</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>price</t>"
                                    "</is></c></row>";
    const std::string emptyRows = "<table:table-row table:number-rows-repeated=\"100000000\"><table:table-cell "
                                  "table:number-columns-repeated=\"16384\"/></table:table-row>";
    std::string odsRows = "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>name</text:p>"
                          "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>id</text:p>"
                          "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>price</text:p>"
                          "</table:table-cell></table:table-row>";
    for (int i = 2; i < 2002; ++i)
        odsRows += emptyRows + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Mug "
            + std::to_string(i)
            + "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
              "office:value=\""
            + std::to_string(i)
            + "\"/><table:table-cell office:value-type=\"float\" "
              "office:value=\"1.5\"/></table:table-row>";
    struct Case {
        const char* what;
        std::string file;
        std::size_t products;
    };
    const std::vector<Case> cases = {
        { "a dimension over the whole grid", XlsxPackage({ { "Products", sheet(priceHeader + rows) } }), 2000 },
        { "a hundred million empty rows of 16,384 cells before each product",
            OdsPackage("<table:table table:name=\"Products\">" + odsRows + "</table:table>"), 2000 },
        { "a hundred megabytes of blanks", XlsxPackage({ { "Products", sheet(header + std::string(100 << 20, ' ')) } }),
            0 },
    };
    std::size_t csvProducts = 0;
    const std::size_t csvPeak = PeakOf([&] { csvProducts = ReadProductSheet(csv, "shop.csv").size(); });
    ASSERT_EQ(csvProducts, 2000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t products = 0;
        const std::size_t peak = PeakOf([&] {
            try {
                products = ReadProductSheet(c.file, "catalogue.xlsx").size();
            } catch (const std::exception&) {
                products = 0;
            }
        });
        EXPECT_EQ(products, c.products);
        // The CSV of the same products, twice over, and what the parser's
        // pieces take (64 KB each).
        EXPECT_LE(peak, 2 * csvPeak + std::size_t { 512 } * 1024)
            << "workbook: " << peak << " bytes, CSV: " << csvPeak << " bytes";
    }
}

} // namespace
