#pragma once

#include "generate/IRunWindow.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QTimer;
class QWidget;

namespace dodediz {

class IBatchStarter;
class IButtonForms;
class TGenerationRun;
class TProject;
class TRunWatcher;

// Drives a generation run from the window's event loop: starts it, watches
// the batch's descriptors and hands each wake-up to the run, shows how far
// the batch has come in the window's caption, keeps the busy cursor while
// it runs, and lets the pages and the final box wait for a box the user has
// open. It is the run's window (IRunWindow): its boxes are the
// application's, its list the one `listItemCount` counts. Every step runs
// through the application's handler wrapper, so no exception reaches Qt.
class TRunDriver : public QObject, public IRunWindow {
    Q_OBJECT
public:
    // How soon the caption first shows the count, how often it follows,
    // how soon a final box kept back by an open box is tried again.
    struct TIntervals {
        std::chrono::milliseconds FirstCaption { 500 };
        std::chrono::milliseconds NextCaption { 250 };
        std::chrono::milliseconds BoxRetry { 100 };
    };

    TRunDriver(QWidget* window, std::function<int()> listItemCount, TIntervals intervals);
    TRunDriver(QWidget* window, std::function<int()> listItemCount);
    ~TRunDriver() override;

    // Whether a run is under way: from its start until its final box was
    // closed.
    bool IsRunning() const { return FRun != nullptr; }

    // Starts a run of the job with the final box's notes. Once the batch has
    // ended, where the folder keeps Payment Links, its catalogue page of that
    // title is written too (on a worker thread) and the final box names it.
    // Call it from a handler: an error ends the run and reaches the handler
    // wrapper.
    void Start(const TProject& job, IBatchStarter& starter, const std::vector<std::string>& notes,
        const std::string& catalogueTitle = "Catalogue");
    // What makes the catalogue's Buy Now forms (nullptr: none).
    void SetButtonForms(IButtonForms* forms) { FForms = forms; }

    // IRunWindow
    int ListItemCount() const override;
    void ShowMessage(const std::string& text) override;
    void BeginProgress(int total) override;
    void ShowProgress(int done) override;
    void EndProgress() override;
    // The window has its own button for the links.
    std::string LinksHint() const override { return "press Payment Links"; }

    // Tells Ended if the step just taken ended the run: the window calls it
    // after each handler, once the handler is over.
    void ReportEnd();

    // The caption while a batch runs: "Dodediz GUI - 120 of 10,000 pages";
    // `unit` names what is counted ("link": "120 of 1,000 links").
    static QString ProgressCaption(const QString& caption, int done, int total, const char* unit = "page");

Q_SIGNALS:
    // A run has ended, after its final box or its error box.
    void Ended();

private:
    // Takes the run one step, then watches what it waits for next; once its
    // batch has ended, its pages and final box follow, unless a modal box is
    // open (then they come after it) and `finishNow` is false. A run that
    // ends or fails is let go.
    void Drive(const std::function<void(TGenerationRun&)>& step, bool finishNow = false);
    // A wake-up from the event loop or the end of the program, for the run.
    void Event(const std::function<void(TGenerationRun&)>& step, bool finishNow);
    void EndRun();
    void EndBusyCursor();
    void UpdateCaption();
    // Writes the catalogue on a worker; the run goes on once it has.
    void StartCatalogue();
    void JoinCatalogue();

    QWidget* FWindow;
    std::function<int()> FListItemCount;
    TIntervals FIntervals;
    std::unique_ptr<TGenerationRun> FRun;
    TRunWatcher* FWatcher;
    bool FEnded = false; // ended by the step now running
    bool FBusyCursor = false;
    QTimer* FCaptionTimer;
    int FDone = 0;
    int FTotal = 0;
    int FShown = -1; // the count in the caption, -1 before it shows one
    QString FCaption; // the caption to put back
    IButtonForms* FForms = nullptr;
    // The catalogue after the batch: the job as the run had it, its title,
    // and the worker that writes it.
    std::unique_ptr<TProject> FCatalogueJob;
    std::string FCatalogueTitle;
    std::thread FCatalogueWorker;
    bool FCatalogueDone = true;
};

} // namespace dodediz
