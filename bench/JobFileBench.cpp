// Saving and loading jobs of 1,000 to 100,000 products, beside writing and
// reading the same bytes with a plain stream.
//
//   build/bench/job_file_bench [--benchmark_filter=...]
//
// Files go to $DODEDIZ_BENCH_DIR, or the system's temporary folder. A save
// flushes the new file to the disk before it replaces the old one; the
// DurableWrite case shows what that flush costs on its own.

#include "BenchSupport.h"
#include "FakeJobWindow.h"

#include "job/TProject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace dodediz;
using dodediz::bench::BenchFolder;

// The window as the job sees it, with the settings of a typical seller.
struct BenchWindow : test::FakeJobWindow {
    BenchWindow()
    {
        Settings = { "seller@example.com", "ABC123DEF", "IT", true, "EUR", "https://shop.example.com/thanks",
            "https://shop.example.com/cancel" };
    }
};

std::string FileFor(int products)
{
    return (BenchFolder() / ("dodediz-bench-" + std::to_string(products) + ".vjb")).string();
}

void FillJob(TProject& job, int products)
{
    for (int i = 0; i < products; ++i) {
        job.AddProduct(std::make_unique<TProduct>(
            "Handmade blue mug no. " + std::to_string(i), "MUG-" + std::to_string(100000 + i), 1 + i * 0.25));
    }
}

// Saves a job of that size once, so that loads and plain reads have a file.
const std::string& SavedBytes(int products)
{
    // The saved files go when the benchmark ends.
    struct TSaved : std::vector<std::pair<int, std::string>> {
        ~TSaved()
        {
            std::error_code ignored;
            for (const auto& entry : *this)
                std::filesystem::remove(FileFor(entry.first), ignored);
        }
    };
    static TSaved saved;
    for (const auto& [count, bytes] : saved) {
        if (count == products)
            return bytes;
    }
    TProject job;
    FillJob(job, products);
    BenchWindow window;
    job.SaveToFile(FileFor(products), window);
    std::ifstream in(FileFor(products), std::ios::binary);
    saved.emplace_back(products, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return saved.back().second;
}

// Saving over the file of the last save, as a seller saves a job again.
void BM_Save(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0));
    const std::string& bytes = SavedBytes(products);
    TProject job;
    FillJob(job, products);
    BenchWindow window;
    for (auto _ : state)
        benchmark::DoNotOptimize(job.SaveToFile(FileFor(products), window));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Saving to a file that does not exist yet: nothing old to read and merge.
void BM_SaveNew(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0));
    const std::string& bytes = SavedBytes(products);
    const std::string name = FileFor(products) + ".new";
    TProject job;
    FillJob(job, products);
    BenchWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(name);
        state.ResumeTiming();
        benchmark::DoNotOptimize(job.SaveToFile(name, window));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(name);
}

void BM_Load(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0));
    const std::string& bytes = SavedBytes(products);
    TProject job;
    BenchWindow window;
    for (auto _ : state) {
        job.LoadFromFile(FileFor(products), window);
        benchmark::DoNotOptimize(job.ProductCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_PlainWrite(benchmark::State& state)
{
    const std::string& bytes = SavedBytes(static_cast<int>(state.range(0)));
    const std::string name = FileFor(static_cast<int>(state.range(0))) + ".plain";
    for (auto _ : state) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(name);
}

// A plain write flushed to the disk, as a save's replacement file is.
void BM_DurableWrite(benchmark::State& state)
{
    const std::string& bytes = SavedBytes(static_cast<int>(state.range(0)));
    const std::string name = FileFor(static_cast<int>(state.range(0))) + ".plain";
    for (auto _ : state) {
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        fsync(fd);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(name);
}

void BM_PlainRead(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0));
    const std::string& bytes = SavedBytes(products);
    for (auto _ : state) {
        std::ifstream in(FileFor(products), std::ios::binary | std::ios::ate);
        std::string text(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The same bytes line by line, as a text stream reads and writes them.
void BM_PlainWriteLines(benchmark::State& state)
{
    const std::string& bytes = SavedBytes(static_cast<int>(state.range(0)));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    const std::string name = FileFor(static_cast<int>(state.range(0))) + ".plain";
    for (auto _ : state) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines)
            out << line << "\r\n";
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(name);
}

void BM_PlainReadLines(benchmark::State& state)
{
    const int products = static_cast<int>(state.range(0));
    const std::string& bytes = SavedBytes(products);
    for (auto _ : state) {
        std::ifstream in(FileFor(products), std::ios::binary);
        std::string line;
        std::size_t count = 0;
        while (std::getline(in, line))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

#define DODEDIZ_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Save) DODEDIZ_SIZES;
BENCHMARK(BM_SaveNew) DODEDIZ_SIZES;
BENCHMARK(BM_Load) DODEDIZ_SIZES;
BENCHMARK(BM_PlainWrite) DODEDIZ_SIZES;
BENCHMARK(BM_DurableWrite) DODEDIZ_SIZES;
BENCHMARK(BM_PlainRead) DODEDIZ_SIZES;
BENCHMARK(BM_PlainWriteLines) DODEDIZ_SIZES;
BENCHMARK(BM_PlainReadLines) DODEDIZ_SIZES;

} // namespace

BENCHMARK_MAIN();
