// Reads any bytes as a products spreadsheet, CSV or workbook (.xlsx, .ods,
// .xls: the seeds hold small ones). Reading either gives products or fails
// with the program's own error naming the file and a line, or a sheet and
// a row, or what kind of file it is (a damaged or protected workbook); a
// sheet that reads is written out and read back, and must give the same
// products, and writing those gives the same bytes again.

#include "FuzzSupport.h"

#include "base/EDodedizError.h"
#include "job/AmountText.h"
#include "job/ProductSheet.h"
#include "job/TProject.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace dodediz;
using namespace dodediz::fuzz;

namespace {

std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

void AddAll(TProject& job, std::vector<std::unique_ptr<TProduct>>& products)
{
    for (auto& product : products)
        job.AddProduct(std::move(product));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return -1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::unique_ptr<TProduct>> products;
    try {
        products = ReadProductSheet(bytes, "in.csv");
    } catch (const EDodedizError& error) {
        // The file and its line, or its sheet and row, or what kind of file it is.
        const std::string& message = error.Message();
        FUZZ_CHECK(message.starts_with("in.csv:") || message.starts_with("in.csv is ")
                || message.starts_with("in.csv, sheet ") || message.starts_with("Unable to open file \"in.csv\""),
            "an error names the file and where in it", Visible(message));
        return 0;
    }
    TProject job;
    AddAll(job, products);
    const std::string written = ProductSheetText(job);

    std::vector<std::unique_ptr<TProduct>> again;
    try {
        again = ReadProductSheet(written, "out.csv");
    } catch (const EDodedizError& error) {
        Fail("a written sheet reads back", Visible(error.Message()) + " reading " + Visible(written));
    }
    FUZZ_CHECK(
        again.size() == static_cast<std::size_t>(job.ProductCount()), "the same number of products", Visible(written));
    for (std::size_t i = 0; i < again.size(); ++i) {
        const TProduct& p = job.GetProduct(static_cast<int>(i));
        const TProduct& q = *again[i];
        FUZZ_CHECK(q.GetName() == p.GetName(), "the name comes back", Visible(p.GetName()) + " " + Visible(written));
        FUZZ_CHECK(q.GetId() == p.GetId(), "the id comes back", Visible(p.GetId()) + " " + Visible(written));
        const std::string text = AmountToText(p.GetAmount());
        FUZZ_CHECK(Bits(q.GetAmount()) == Bits(TextToAmount(text)), "the amount comes back as its text reads", text);
    }
    TProject second;
    AddAll(second, again);
    FUZZ_CHECK(
        ProductSheetText(second) == written, "writing what was read back gives the same sheet", Visible(written));
    return 0;
}
