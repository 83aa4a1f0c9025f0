// Reading the same products from CSV, from an .xlsx as Excel writes it
// (shared strings) and from an .ods as LibreOffice writes it (a million
// empty rows after the products), side by side: 1,000 and 100,000
// products, each file read whole through the file layer as import reads
// it; beside them the floor of a workbook's read, its parts unpacked and
// parsed with nothing done. The counter peak_MB is the most memory one read added to the
// process (measured once, in a child process, by its peak resident set).
//
//   build/bench/workbook_bench [--benchmark_filter=...]

#include "BenchSupport.h"
#include "WorkbookFixtures.h"
#include "job/ProductSheet.h"
#include "job/TXmlStream.h"
#include "job/WorkbookCells.h"
#include "platform/FileAccess.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace dodediz;
using namespace dodediz::test;

enum TKind : int { Csv, Xlsx, Ods };
constexpr std::array<const char*, 3> Extensions { ".csv", ".xlsx", ".ods" };

// A seller's catalogue as cells: a name, a code, a price with cents.
TFixtureSheet Catalogue(int products)
{
    TFixtureSheet sheet { "Products", { { "Product Name", "SKU", "Price" } } };
    for (int i = 0; i < products; ++i)
        sheet.Rows.push_back({ "Handmade blue mug no. " + std::to_string(i), "MUG-" + std::to_string(100000 + i),
            "n:" + std::to_string(1 + i % 400) + "." + std::to_string(10 + i % 90) });
    return sheet;
}

std::string CsvText(const TFixtureSheet& sheet)
{
    std::string text;
    for (const auto& row : sheet.Rows)
        text += row[0] + "," + row[1] + "," + (row[2].starts_with("n:") ? row[2].substr(2) : row[2]) + "\r\n";
    return text;
}

std::string FileFor(int products, TKind kind)
{
    return (bench::BenchFolder() / ("dodediz-workbook-bench-" + std::to_string(products) + Extensions[kind])).string();
}

// The file of that kind and size, written once by this run.
std::string BenchFile(int products, TKind kind)
{
    static std::set<std::string> made;
    std::string name = FileFor(products, kind);
    if (made.insert(name).second) {
        const TFixtureSheet sheet = Catalogue(products);
        WriteFileAtomically(name,
            kind == Csv        ? CsvText(sheet)
                : kind == Xlsx ? XlsxBytes({ sheet })
                               : OdsBytes({ sheet }));
    }
    return name;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(std::string(field) + ":"))
            return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

// The most memory one read of the file adds, in MB: read in a child whose
// peak resident set is first set back to what it holds (a child starts
// with its parent's peak, and its memory, which making the files raised).
double PeakMegabytes(const std::string& file)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // What the parent freed goes back to the system first, so that the
        // read's memory shows in the resident set.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKilobytes("VmRSS");
        const std::size_t products = ReadProductSheetFile(file).size();
        const long peak = StatusKilobytes("VmHWM");
        const double grown
            = products > 0 && before >= 0 && peak >= 0 ? static_cast<double>(peak - before) / 1024.0 : -1;
        [[maybe_unused]] const ssize_t wrote = write(channel[1], &grown, sizeof grown);
        _exit(0);
    }
    close(channel[1]);
    double grown = -1;
    if (read(channel[0], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown))
        grown = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return grown;
}

void BM_CatalogueRead(benchmark::State& state)
{
    const auto kind = static_cast<TKind>(state.range(0));
    const int products = static_cast<int>(state.range(1));
    const std::string file = BenchFile(products, kind);
    for (auto _ : state) {
        auto read = ReadProductSheetFile(file);
        if (read.size() != static_cast<std::size_t>(products))
            state.SkipWithError("the file did not give every product");
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["peak_MB"] = PeakMegabytes(file);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.SetLabel(Extensions[kind]);
}

// The floor of a workbook's read: its parts unpacked by libzip and parsed
// by expat with handlers that do nothing (the sheet and the shared strings
// of the .xlsx, content.xml of the .ods), the file read as import reads it.
class TIdleXml : public TXmlStream {
public:
    using TXmlStream::TXmlStream;

private:
    void OnStart(std::string_view, const char**) override { }
    void OnEnd(std::string_view) override { }
    void OnText(std::string_view) override { }
};

void BM_PartsFloor(benchmark::State& state)
{
    const auto kind = static_cast<TKind>(state.range(0));
    const std::string file = BenchFile(static_cast<int>(state.range(1)), kind);
    const std::vector<std::string> parts = kind == Xlsx
        ? std::vector<std::string> { "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml" }
        : std::vector<std::string> { "content.xml" };
    for (auto _ : state) {
        const std::string bytes = ReadWholeFile(file);
        TZipArchive archive(bytes, TWorkbookName { file, "a workbook" });
        for (const std::string& part : parts)
            TIdleXml(archive, part, MaxPartBytes).ParseAll();
    }
    state.SetLabel(Extensions[kind]);
}

BENCHMARK(BM_PartsFloor)
    ->ArgsProduct({ { Xlsx, Ods }, { 1000, 100000 } })
    ->ArgNames({ "kind", "products" })
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CatalogueRead)
    ->ArgsProduct({ { Csv, Xlsx, Ods }, { 1000, 100000 } })
    ->ArgNames({ "kind", "products" })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
