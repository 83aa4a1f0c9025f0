#include "ui/TRunDriver.h"

#include "app/TApplication.h"
#include "catalogue/TCatalogue.h"
#include "generate/TGenerationRun.h"
#include "job/TProject.h"
#include "ui/TRunWatcher.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

namespace dodediz {

namespace {

TApplication& App()
{
    return *TApplication::Instance();
}

int Milliseconds(std::chrono::milliseconds interval)
{
    return static_cast<int>(interval.count());
}

} // namespace

TRunDriver::TRunDriver(QWidget* window, std::function<int()> listItemCount)
    : TRunDriver(window, std::move(listItemCount), TIntervals())
{
}

TRunDriver::TRunDriver(QWidget* window, std::function<int()> listItemCount, TIntervals intervals)
    : QObject(window)
    , FWindow(window)
    , FListItemCount(std::move(listItemCount))
    , FIntervals(intervals)
{
    FWatcher = new TRunWatcher([this] { Event([](TGenerationRun& run) { run.Advance(); }, false); }, this);
    // The program ending stops the wait: the pages are still processed.
    connect(&App(), &TApplication::Terminating, this,
        [this] { Event([](TGenerationRun& run) { run.StopWaiting(); }, true); });
    FCaptionTimer = new QTimer(this);
    FCaptionTimer->setSingleShot(true);
    connect(FCaptionTimer, &QTimer::timeout, this, &TRunDriver::UpdateCaption);
}

TRunDriver::~TRunDriver()
{
    JoinCatalogue();
    // A batch still running is left to finish on its own.
    FWatcher->Stop();
    FRun.reset();
    EndBusyCursor();
}

void TRunDriver::Start(const TProject& job, IBatchStarter& starter, const std::vector<std::string>& notes,
    const std::string& catalogueTitle)
{
    FCatalogueJob = job.Copy();
    FCatalogueTitle = catalogueTitle;
    FCatalogueDone = false;
    FRun = std::make_unique<TGenerationRun>(job, *this, starter);
    for (const std::string& note : notes)
        FRun->AddFinalNote(note);
    Drive([](TGenerationRun& run) { run.Start(); });
}

void TRunDriver::Event(const std::function<void(TGenerationRun&)>& step, bool finishNow)
{
    // Nothing to do before the run has started or while it shows its boxes.
    if (!FRun || FRun->IsDone())
        return;
    App().RunHandler([&] { Drive(step, finishNow); });
    ReportEnd();
}

void TRunDriver::Drive(const std::function<void(TGenerationRun&)>& step, bool finishNow)
{
    auto end = qScopeGuard([this] { EndRun(); });
    step(*FRun);
    if (FRun->IsWaiting()) {
        // The busy cursor tells the batch is running; the window still
        // answers.
        if (!FBusyCursor) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            FBusyCursor = true;
        }
        FWatcher->Watch(FRun->Wait());
        end.dismiss();
        return;
    }
    FWatcher->Stop();
    if (FRun->IsBatchEnded()) {
        // A box the user has open comes first: the final box follows it
        // rather than opening over it.
        if (!finishNow && QApplication::activeModalWidget()) {
            FWatcher->WakeAfter(Milliseconds(FIntervals.BoxRetry));
            end.dismiss();
            return;
        }
        // The catalogue comes before the final box that names it; a program
        // that is ending does not wait for it.
        if (!FCatalogueDone && !finishNow) {
            if (!FCatalogueWorker.joinable())
                StartCatalogue();
            end.dismiss();
            return;
        }
        JoinCatalogue();
        FRun->Finish();
    }
}

void TRunDriver::StartCatalogue()
{
    // The worker reads only its own copy of the job and writes only the
    // catalogue; its line comes back through the event loop.
    FCatalogueWorker = std::thread([this, job = FCatalogueJob.get(), forms = FForms, title = FCatalogueTitle] {
        std::string line;
        try {
            line = WriteWorkingFolderCatalogue(*job, forms, title);
        } catch (...) {
            line = "The catalogue page was not written";
        }
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                JoinCatalogue();
                FCatalogueDone = true;
                if (FRun && !line.empty())
                    FRun->AddFinalNote(line);
                Event([](TGenerationRun&) {}, false);
            },
            Qt::QueuedConnection);
    });
}

void TRunDriver::JoinCatalogue()
{
    if (FCatalogueWorker.joinable())
        FCatalogueWorker.join();
}

void TRunDriver::EndRun()
{
    FWatcher->Stop();
    FRun.reset();
    EndBusyCursor();
    FEnded = true;
}

void TRunDriver::ReportEnd()
{
    if (FEnded) {
        FEnded = false;
        Q_EMIT Ended();
    }
}

void TRunDriver::EndBusyCursor()
{
    if (FBusyCursor) {
        QApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
}

int TRunDriver::ListItemCount() const
{
    return FListItemCount();
}

void TRunDriver::ShowMessage(const std::string& text)
{
    // Once the user has closed the program, a run that finishes its pages
    // has nobody left to tell.
    EndBusyCursor();
    if (!App().GetTerminated())
        App().ShowMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TRunDriver::BeginProgress(int total)
{
    FTotal = total;
    FDone = 0;
    FShown = -1;
    FCaption = FWindow->windowTitle();
    FCaptionTimer->start(Milliseconds(FIntervals.FirstCaption));
}

void TRunDriver::ShowProgress(int done)
{
    // Only noted here: the timer shows it at most every NextCaption, so a
    // batch of many short lines costs no more than one of a few long ones,
    // and the window is not woken while the count stands still.
    FDone = done;
    if (FShown >= 0 && done != FShown && !FCaptionTimer->isActive())
        FCaptionTimer->start(Milliseconds(FIntervals.NextCaption));
}

void TRunDriver::EndProgress()
{
    if (!FCaptionTimer->isActive() && FCaption.isEmpty())
        return;
    FCaptionTimer->stop();
    if (!FCaption.isEmpty())
        FWindow->setWindowTitle(FCaption);
    FCaption.clear();
}

void TRunDriver::UpdateCaption()
{
    FShown = FDone;
    const QString caption = ProgressCaption(FCaption, FDone, FTotal);
    if (FWindow->windowTitle() != caption)
        FWindow->setWindowTitle(caption);
}

QString TRunDriver::ProgressCaption(const QString& caption, int done, int total, const char* unit)
{
    auto grouped = [](int number) {
        QString digits = QString::number(number);
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char(','));
        return digits;
    };
    return caption + QStringLiteral(" - ") + grouped(done) + QStringLiteral(" of ") + grouped(total) + QLatin1Char(' ')
        + QLatin1String(unit) + (total == 1 ? QString() : QStringLiteral("s"));
}

} // namespace dodediz
