// A product name of megabytes (from a hand-made job file) through the real
// main window, offscreen: loading it, selecting its line, and the time from
// the batch's end to the error box that reports its missing page.
#include "BenchSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TDialogProvider.h"
#include "job/TProject.h"
#include "platform/IBatchStarter.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"

#include <benchmark/benchmark.h>

#include <QPushButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace dodediz;
using TClock = std::chrono::steady_clock;

// A batch that has ended by the time it is started, and makes no page.
class TEndedProcess : public IProcess {
public:
    int GetExitCode() override { return 0; }
    std::intptr_t WaitHandle() const override { return -1; }
    int OutputHandle() const override { return -1; }
    bool ReadOutput(IBatchListener&) override { return false; }
};

class TEndedStarter : public IBatchStarter {
public:
    TClock::time_point Ended;
    std::unique_ptr<IProcess> StartBatchFile(const std::string&) override
    {
        Ended = TClock::now();
        return std::make_unique<TEndedProcess>();
    }
};

// Answers every box with OK and notes when the box was asked for.
class TTimedDialogs : public TDialogProvider {
public:
    // Every box overwrites this, so after a click it holds the time of the last box asked for.
    TClock::time_point Shown;
    int MessageBox(QWidget*, const QString&, const QString&, int) override
    {
        Shown = TClock::now();
        return id::Ok;
    }
    QString FileDialog(QWidget*, const TFileDialogRequest&) override { return {}; }
};

struct THugeNameWindow {
    TTimedDialogs* Dialogs;
    TEndedStarter* Starter;
    TForm1 Form;
    TForm2 About;
    std::string JobFile;

    explicit THugeNameWindow(std::size_t nameLength)
    {
        auto dialogs = std::make_unique<TTimedDialogs>();
        Dialogs = dialogs.get();
        TApplication::Instance()->SetDialogProvider(std::move(dialogs));
        auto starter = std::make_unique<TEndedStarter>();
        Starter = starter.get();
        Form.SetBatchStarter(std::move(starter));
        Form.show();

        const auto folder = bench::BenchFolder() / "huge-name-bench";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        JobFile = (folder / "huge.vjb").string();
        std::ofstream(JobFile, std::ios::binary)
            << "[Project Info]\r\nTotalItems=0\r\n\r\n[Product 0]\r\nName=" << std::string(nameLength, 'n')
            << "\r\nId=1\r\nAmount=2\r\n";
        Form.GetJob().LoadFromFile(JobFile, Form);
    }
    ~THugeNameWindow()
    {
        std::filesystem::current_path("/");
        std::filesystem::remove_all(std::filesystem::path(JobFile).parent_path());
    }
};

// The constructor has already loaded the file once, so each timed load replaces a job that is in
// the window.
void BM_HugeNameLoad(benchmark::State& state)
{
    THugeNameWindow window(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        window.Form.GetJob().LoadFromFile(window.JobFile, window.Form);
        // Rendering the window to a pixmap makes pending layout and painting part of the measured
        // time.
        window.Form.grab();
    }
}

void BM_HugeNameSelectLine(benchmark::State& state)
{
    THugeNameWindow window(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        window.Form.ListBoxProducts->SetItemIndex(0);
        // Calls the click handler directly, since no mouse event is sent here.
        window.Form.ListBoxProductsClick(window.Form.ListBoxProducts);
        window.Form.grab();
    }
}

// From the batch's end to the error box: the pages walked after the batch.
void BM_HugeNameBatchEndToErrorBox(benchmark::State& state)
{
    THugeNameWindow window(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        window.Form.ButtonGenerateBuyNowButtons->click();
        state.SetIterationTime(std::chrono::duration<double>(window.Dialogs->Shown - window.Starter->Ended).count());
    }
}

// The names are 1,048,576 and 104,857,600 characters long. A fixed count of three iterations keeps
// the library from choosing its own.
BENCHMARK(BM_HugeNameLoad)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HugeNameSelectLine)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HugeNameBatchEndToErrorBox)
    ->Arg(1 << 20)
    ->Arg(100 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
