// Saving and loading a job through the real main window (offscreen): the
// settings controls, the product list filled line by line, and waiting
// messages let through once per product.
#include "BenchSupport.h"

#include "app/TApplication.h"
#include "job/TProject.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace dodediz;

// Times whole saves and loads of one job through a single file in the bench folder, with the shown
// form passed along on each call. Both benchmarks build the fixture before their loop, so filling
// the job and the list stays out of the measured time. The loader also saves once before its loop,
// since the fixture starts by deleting any file of that name.
struct TWindowFixture {
    TForm1 Form;
    TForm2 About;
    std::string FileName;

    explicit TWindowFixture(int products)
    {
        Form.show();
        for (int i = 0; i < products; ++i) {
            Form.GetJob().AddProduct(
                std::make_unique<TProduct>("Product " + std::to_string(i), "ID-" + std::to_string(i), 9.95 + i));
            // The name is read back by index, so this relies on product i being the one just
            // added; products and rows then stand in the same order.
            Form.AddListItem(Form.GetJob().GetProduct(i).GetName());
        }
        // The count is part of the name, so runs of different sizes use different files: 1000
        // products give window-bench-1000.vjb.
        FileName = (bench::BenchFolder() / ("window-bench-" + std::to_string(products) + ".vjb")).string();
        std::filesystem::remove(FileName);
    }
    ~TWindowFixture() { std::filesystem::remove(FileName); }
};

void BM_WindowSave(benchmark::State& state)
{
    TWindowFixture window(static_cast<int>(state.range(0)));
    for (auto _ : state)
        window.Form.GetJob().SaveToFile(window.FileName, window.Form);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WindowSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WindowLoad(benchmark::State& state)
{
    TWindowFixture window(static_cast<int>(state.range(0)));
    window.Form.GetJob().SaveToFile(window.FileName, window.Form);
    for (auto _ : state)
        window.Form.GetJob().LoadFromFile(window.FileName, window.Form);
    // One iteration handles the whole job, so 5 loads of 1000 products count as 5000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WindowLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
