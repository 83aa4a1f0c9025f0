// How the window waits for a running batch: the CPU it spends meanwhile and
// how soon it notices the end. Starts the program's windows, adds one
// product and presses Generate Buy Now Buttons in a working folder whose
// stand-in tool sleeps for the given time, writes the time it ends, and
// writes its page.
//
//   generation-wait INTERPRETER SECONDS
//
// Prints: the batch's length, the process's CPU time during the run as a
// share of one core, and the time from the tool's end to "All Done !".
#include "BenchSupport.h"
#include "SellableSettings.h"

#include "app/TApplication.h"
#include "app/TDialogProvider.h"
#include "job/TProject.h"
#include "platform/posix/TInterpreterStarter.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

using namespace dodediz;

double Now()
{
    timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Answers every box at once and notes when "All Done !" came.
class TClockedDialogs : public TDialogProvider {
public:
    double AllDoneAt = 0;
    int MessageBox(QWidget*, const QString& text, const QString&, int) override
    {
        if (text == QStringLiteral("All Done !"))
            AllDoneAt = Now();
        else
            std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
        return 1;
    }
    QString FileDialog(QWidget*, const TFileDialogRequest&) override { return {}; }
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: generation-wait INTERPRETER SECONDS\n");
        return 2;
    }
    const std::string interpreter = std::filesystem::absolute(argv[1]).string();
    const std::string seconds = argv[2];

    TApplication application(argc, argv);
    auto owned = std::make_unique<TClockedDialogs>();
    TClockedDialogs& dialogs = *owned;
    application.SetDialogProvider(std::move(owned));

    const auto folder = std::filesystem::temp_directory_path() / ("dodediz-wait-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    {
        std::ofstream tool("Dodediz.exe");
        tool << "#!/bin/sh\nsleep " << seconds << "\ndate +%s.%N > ended\nprintf page > Mug.htm\n";
    }
    chmod("Dodediz.exe", 0755);

    TForm1 form;
    TForm2 about;
    form.show();
    form.SetBatchStarter(std::make_unique<TInterpreterStarter>(interpreter));
    form.EditProductName->setText(QStringLiteral("Mug"));
    form.EditProductId->setText(QStringLiteral("M1"));
    form.EditProductAmount->setText(QStringLiteral("5"));
    form.ButtonAddProduct->click();
    // Settings PayPal takes, saved and loaded as a seller's are: the final
    // box is then the plain "All Done !".
    test::GiveSellableSettings(form.GetJob());
    form.ShowSettings(form.GetJob().GetSettings());
    form.GetJob().SaveToFile("bench.vjb", form);
    form.LoadJob("bench.vjb");

    double cpu = 0, wall = 0, cpuStart = 0, wallStart = 0;
    QObject::connect(&form, &TForm1::GenerationEnded, &form, [&] {
        cpu = bench::ProcessCpuSeconds() - cpuStart;
        wall = Now() - wallStart;
        application.Terminate();
    });
    QTimer::singleShot(100, &form, [&] {
        cpuStart = bench::ProcessCpuSeconds();
        wallStart = Now();
        form.ButtonGenerateBuyNowButtons->click();
    });
    application.exec();

    double ended = 0;
    std::ifstream("ended") >> ended;
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    if (ended == 0 || dialogs.AllDoneAt == 0) {
        std::fprintf(stderr, "the run did not complete\n");
        return 1;
    }
    std::printf("batch %.3f s  cpu %.1f ms = %.2f%% of one core  end noticed after %.1f ms\n", wall, cpu * 1e3,
        100.0 * cpu / wall, (dialogs.AllDoneAt - ended) * 1e3);
    return 0;
}
