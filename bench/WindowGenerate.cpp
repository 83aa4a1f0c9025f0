// Generate Buy Now Buttons from the real main window (offscreen) for a job
// of many products, with the real batch interpreter and encryption tool in
// a demo folder: the time from the click to "All Done !", the pages rewritten
// included, and the window process's CPU time meanwhile.
//
//   window-generate INTERPRETER DEMO_FOLDER PRODUCTS
//
// DEMO_FOLDER holds the throwaway certificates (scripts/make-demo.sh) and
// is left with the pages of the last run.
#include "BenchSupport.h"

#include "app/TApplication.h"
#include "app/TDialogProvider.h"
#include "job/TProject.h"
#include "platform/posix/TInterpreterStarter.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"

#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace dodediz;
using TClock = std::chrono::steady_clock;

// Answers every box at once and notes when "All Done !" came.
class TClockedDialogs : public TDialogProvider {
public:
    TClock::time_point AllDoneAt;
    bool AllDone = false;
    int MessageBox(QWidget*, const QString& text, const QString&, int) override
    {
        if (text == QStringLiteral("All Done !")) {
            AllDone = true;
            AllDoneAt = TClock::now();
        } else {
            std::fprintf(stderr, "box: %s\n", text.left(300).toUtf8().constData());
        }
        return 1;
    }
    QString FileDialog(QWidget*, const TFileDialogRequest&) override { return {}; }
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: window-generate INTERPRETER DEMO_FOLDER PRODUCTS\n");
        return 2;
    }
    bench::UseOffscreenUnlessChosen();
    const std::string interpreter = std::filesystem::absolute(argv[1]).string();
    const int products = std::atoi(argv[3]);
    std::filesystem::current_path(argv[2]);

    TApplication application(argc, argv);
    auto owned = std::make_unique<TClockedDialogs>();
    TClockedDialogs& dialogs = *owned;
    application.SetDialogProvider(std::move(owned));

    TForm1 form;
    TForm2 about;
    form.SetAboutWindow(&about);
    form.SetBatchStarter(std::make_unique<TInterpreterStarter>(interpreter));
    form.show();
    // The job's settings and products.
    TProject& job = form.GetJob();
    job.SetPayPalUsername("seller-test-only@example.com");
    job.SetCertId("TESTONLYCERTID");
    job.SetLocation("US");
    job.SetCurrency("USD");
    job.SetReturnUrl("https://example.com/thanks");
    job.SetCancelUrl("https://example.com/cancel");
    for (int i = 0; i < products; ++i)
        job.AddProduct(std::make_unique<TProduct>("Product " + std::to_string(i), "P-" + std::to_string(i), 9.95));
    // Saved and loaded as the seller would: the settings shown are then the
    // job's, and the final box is the plain "All Done !".
    form.ShowSettings(job.GetSettings());
    job.SaveToFile("bench.vjb", form);
    form.LoadJob("bench.vjb");

    double cpu = 0, cpuStart = 0;
    TClock::time_point clicked;
    QObject::connect(&form, &TForm1::GenerationEnded, &form, [&] {
        cpu = bench::ProcessCpuSeconds() - cpuStart;
        application.Terminate();
    });
    QTimer::singleShot(100, &form, [&] {
        cpuStart = bench::ProcessCpuSeconds();
        clicked = TClock::now();
        form.ButtonGenerateBuyNowButtons->click();
    });
    application.exec();
    if (!dialogs.AllDone) {
        std::fprintf(stderr, "the run did not end with All Done !\n");
        return 1;
    }
    const double wall = std::chrono::duration<double>(dialogs.AllDoneAt - clicked).count();
    std::printf("%d products: click to All Done %.3f s (%.2f ms a page), window CPU %.3f s\n", products, wall,
        1e3 * wall / products, cpu);
    return 0;
}
