// Reading and writing the products as a spreadsheet beside loading and
// saving the same job as a job file, 1,000 to 100,000 products; sheets whose
// header repeats the id column.
//
//   build/bench/product_sheet_bench [--benchmark_filter=...]
//
// Files go to $DODEDIZ_BENCH_DIR, or the system's temporary folder. Both
// writes replace their file through a temporary file flushed to the disk.

#include "FakeJobWindow.h"
#include "job/ProductSheet.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace dodediz;

std::string FileFor(int products, const char* extension)
{
    const char* folder = std::getenv("DODEDIZ_BENCH_DIR");
    const std::filesystem::path dir
        = folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    return (dir / ("dodediz-sheet-bench-" + std::to_string(products) + extension)).string();
}

// A seller's catalogue: names with commas and quotes here and there, so
// some fields are quoted.
void FillJob(TProject& job, int products)
{
    for (int i = 0; i < products; ++i) {
        std::string name = "Handmade blue mug no. " + std::to_string(i);
        if (i % 10 == 0)
            name += ", \"large\"";
        job.AddProduct(std::make_unique<TProduct>(name, "MUG-" + std::to_string(100000 + i), 1 + i * 0.25));
    }
}

struct BenchWindow : test::FakeJobWindow {
    BenchWindow()
    {
        Settings = { "seller@example.com", "ABC123DEF", "IT", true, "EUR", "https://shop.example.com/thanks",
            "https://shop.example.com/cancel" };
    }
};

// The job file and the sheet of the same job, written once per size.
class TFiles {
public:
    explicit TFiles(int products)
        : FProducts(products)
    {
        TProject job;
        FillJob(job, products);
        BenchWindow window;
        job.SaveToFile(Job(), window);
        WriteFileAtomically(Sheet(), ProductSheetText(job));
    }
    ~TFiles()
    {
        std::error_code ignored;
        std::filesystem::remove(Job(), ignored);
        std::filesystem::remove(Sheet(), ignored);
    }
    TFiles(const TFiles&) = delete;
    TFiles& operator=(const TFiles&) = delete;

    std::string Job() const { return FileFor(FProducts, ".vjb"); }
    std::string Sheet() const { return FileFor(FProducts, ".csv"); }

private:
    int FProducts;
};

void BM_JobLoad(benchmark::State& state)
{
    const TFiles files(static_cast<int>(state.range(0)));
    TProject job;
    BenchWindow window;
    for (auto _ : state) {
        job.LoadFromFile(files.Job(), window);
        benchmark::DoNotOptimize(job.ProductCount());
    }
}

// What import reads: the whole sheet into products.
void BM_SheetRead(benchmark::State& state)
{
    const TFiles files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto products = ReadProductSheetFile(files.Sheet());
        benchmark::DoNotOptimize(products.data());
    }
}

// A shop's whole export of the same products, as a seller imports it: 48
// columns in the layout of a Shopify product export, one row per product,
// descriptions with commas and quotes.
std::string ShopExport(int products)
{
    std::string text = "Handle,Title,Body (HTML),Vendor,Product Category,Type,Tags,Published,Option1 Name,"
                       "Option1 Value,Option2 Name,Option2 Value,Option3 Name,Option3 Value,Variant SKU,Variant Grams,"
                       "Variant Inventory Tracker,Variant Inventory Qty,Variant Inventory Policy,"
                       "Variant Fulfillment Service,Variant Price,Variant Compare At Price,Variant Requires Shipping,"
                       "Variant Taxable,Variant Barcode,Image Src,Image Position,Image Alt Text,Gift Card,SEO Title,"
                       "SEO Description,Google Shopping / Google Product Category,Google Shopping / Gender,"
                       "Google Shopping / Age Group,Google Shopping / MPN,Google Shopping / Condition,"
                       "Google Shopping / Custom Product,Variant Image,Variant Weight Unit,Variant Tax Code,"
                       "Cost per item,Included / United States,Price / United States,"
                       "Compare At Price / United States,Included / International,Price / International,"
                       "Compare At Price / International,Status\n";
    for (int i = 0; i < products; ++i) {
        const std::string n = std::to_string(i);
        text += "mug-" + n + ",Handmade blue mug no. " + n
            + ",\"<p>A mug, \"\"hand made\"\", 350 ml.</p>\",Acme,Home > Kitchen,Mugs,\"blue, mug\",TRUE,Title,"
              "Default Title,,,,,MUG-"
            + std::to_string(100000 + i) + ",350,shopify,4,deny,manual," + std::to_string(1 + i % 400) + "."
            + std::to_string(10 + i % 90)
            + ",,TRUE,TRUE,,https://cdn.example.com/mug.jpg,1,A blue mug,FALSE,Blue mug,A blue mug,"
              "Home & Garden,unisex,adult,MPN-"
            + n + ",new,FALSE,,g,,2.50,TRUE,,,TRUE,,,active\n";
    }
    return text;
}

void BM_ShopExportRead(benchmark::State& state)
{
    const std::string file = FileFor(static_cast<int>(state.range(0)), "-shop.csv");
    WriteFileAtomically(file, ShopExport(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto products = ReadProductSheetFile(file);
        benchmark::DoNotOptimize(products.data());
    }
    std::filesystem::remove(file);
}

// A sheet whose header repeats its id column: 100 products under a header
// of 5,000 to 20,000 "sku" columns, and 40,000 short rows under one of
// 1,000 (a 390 KB sheet). Its cost follows the sheet's bytes, not the
// header's columns times its rows.
std::string RepeatedIdSheet(int columns, int rows)
{
    std::string text = "name,price";
    for (int i = 0; i < columns; ++i)
        text += ",sku";
    text += "\n";
    for (int i = 0; i < rows; ++i)
        text += "M,1," + std::to_string(i) + "\n";
    return text;
}

void BM_RepeatedIdHeader(benchmark::State& state)
{
    const std::string text = RepeatedIdSheet(static_cast<int>(state.range(0)), 100);
    for (auto _ : state) {
        auto products = ReadProductSheet(text, "repeated.csv");
        benchmark::DoNotOptimize(products.data());
    }
}

void BM_RepeatedIdRows(benchmark::State& state)
{
    const std::string text = RepeatedIdSheet(1000, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto products = ReadProductSheet(text, "repeated.csv");
        benchmark::DoNotOptimize(products.data());
    }
}

// Saving over the job file, as Save Job and import do.
void BM_JobSave(benchmark::State& state)
{
    const TFiles files(static_cast<int>(state.range(0)));
    TProject job;
    FillJob(job, static_cast<int>(state.range(0)));
    BenchWindow window;
    for (auto _ : state)
        benchmark::DoNotOptimize(job.SaveToFile(files.Job(), window));
}

// What export writes: the sheet's text, replacing the file.
void BM_SheetWrite(benchmark::State& state)
{
    const TFiles files(static_cast<int>(state.range(0)));
    TProject job;
    FillJob(job, static_cast<int>(state.range(0)));
    for (auto _ : state)
        WriteFileAtomically(files.Sheet(), ProductSheetText(job));
}

#define DODEDIZ_SIZES ->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_JobLoad) DODEDIZ_SIZES;
BENCHMARK(BM_SheetRead) DODEDIZ_SIZES;
BENCHMARK(BM_ShopExportRead) DODEDIZ_SIZES;
BENCHMARK(BM_JobSave) DODEDIZ_SIZES;
BENCHMARK(BM_SheetWrite) DODEDIZ_SIZES;
BENCHMARK(BM_RepeatedIdHeader)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedIdRows)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
