// Payment Links from the real main window (offscreen) for a job of many
// products, against the PayPal REST API named by DODEDIZ_PAYPAL_API_URL
// (the stand-in, in bench/links/bench-window-links.sh): the time from the
// click to the final box, and the CPU the window spent meanwhile, the
// window's own thread (its event loop) apart from the whole process (with
// the worker that waits on the network and parses PayPal's answers).
//
//   window-links JOB.vjb
//
// The credentials come from DODEDIZ_PAYPAL_CLIENT_ID and ..._SECRET; the
// links file is written in the current folder.
#include "BenchSupport.h"

#include "app/TApplication.h"
#include "app/TDialogProvider.h"
#include "platform/ProcessHardening.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"

#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

using namespace dodediz;
using TClock = std::chrono::steady_clock;

double ThreadCpuSeconds()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Answers every box at once and keeps the last one's text.
class TClockedDialogs : public TDialogProvider {
public:
    QString Last;
    int MessageBox(QWidget*, const QString& text, const QString&, int) override
    {
        Last = text;
        return 7; // No: nothing is deleted
    }
    QString FileDialog(QWidget*, const TFileDialogRequest&) override { return {}; }
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-links JOB.vjb\n");
        return 2;
    }
    HardenProcess({ "DODEDIZ_PAYPAL_CLIENT_ID", "DODEDIZ_PAYPAL_CLIENT_SECRET" });
    bench::UseOffscreenUnlessChosen();
    TApplication application(argc, argv);
    auto owned = std::make_unique<TClockedDialogs>();
    TClockedDialogs& dialogs = *owned;
    application.SetDialogProvider(std::move(owned));

    TForm1 form;
    TForm2 about;
    form.SetAboutWindow(&about);
    form.show();
    form.LoadJob(argv[1]);

    double processCpu = 0, windowCpu = 0, processStart = 0, windowStart = 0;
    TClock::time_point clicked, ended;
    QObject::connect(&form, &TForm1::LinksEnded, &form, [&] {
        ended = TClock::now();
        processCpu = bench::ProcessCpuSeconds() - processStart;
        windowCpu = ThreadCpuSeconds() - windowStart;
        application.Terminate();
    });
    QTimer::singleShot(100, &form, [&] {
        processStart = bench::ProcessCpuSeconds();
        windowStart = ThreadCpuSeconds();
        clicked = TClock::now();
        form.ButtonPaymentLinks->click();
    });
    application.exec();
    const std::string box = dialogs.Last.toStdString();
    if (box.rfind("made ", 0) != 0) {
        std::fprintf(stderr, "the sync did not end with its summary: %s\n", box.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(ended - clicked).count();
    // One line for the script: wall, the window thread's CPU, the process's.
    std::printf("%.3f %.4f %.4f %s\n", wall, windowCpu, processCpu, box.substr(0, box.find('\r')).c_str());
    return 0;
}
