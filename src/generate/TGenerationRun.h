#pragma once

#include "generate/TRunWait.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dodediz {

class IBatchStarter;
class IProcess;
class IRunWindow;
class TBatchLog;
class TProject;

// Generate Buy Now Buttons: writes Run.bat with one encryption tool line per
// product, starts it, and once it has ended rewrites each product's page with
// its apostrophes turned into blanks and shows the final box.
//
// The run never blocks on the batch: Start returns at once, and the caller's
// own loop sleeps on Wait() and calls Advance until IsWaiting() is false,
// then calls Finish. The window does this from its event loop; RunToEnd does
// it with poll().
class TGenerationRun {
public:
    TGenerationRun(const TProject& job, IRunWindow& window, IBatchStarter& starter);
    ~TGenerationRun();
    TGenerationRun(const TGenerationRun&) = delete;
    TGenerationRun& operator=(const TGenerationRun&) = delete;

    // Writes the batch file and starts the batch. With an empty list it
    // only says what to do and the run is done; a batch that cannot be
    // started is reported ("Bat not found!") and the run goes straight to
    // its pages. Errors end the run with an EDodedizError for the error
    // display. A run that is done may be started again.
    void Start();

    // Whether the batch runs and the caller is to wait for it.
    bool IsWaiting() const { return FState == TState::Waiting; }
    // What to sleep on before the next Advance.
    TRunWait Wait() const;
    // Reads what the batch wrote and notes its end. Never blocks; does
    // nothing unless the run is waiting.
    void Advance();
    // Ends the wait at once, as if the batch had ended (the application is
    // ending); a batch still running is left to finish on its own.
    void StopWaiting();

    // Whether the batch is over and the pages are next.
    bool IsBatchEnded() const { return FState == TState::BatchEnded; }
    // Rewrites the pages and shows the final box. An error stops at the
    // page it names. Either way the run is done afterwards.
    void Finish();
    bool IsDone() const { return FState == TState::Done; }

    // A paragraph for the final box (the error as well as "All Done !"),
    // after the batch's own lines; for callers that know more about the run
    // (kept for later starts).
    void AddFinalNote(std::string note);
    // The final box's text: "All Done !", what the batch printed, the
    // notes, the pages that more than one product made, and why the log
    // could not be kept, an empty line between each.
    std::string FinalText() const;

    static constexpr const char* BatchFileName = "Run.bat";
    // The batch's output of the last run, beside it.
    static constexpr const char* LogFileName = "Run.log";
    // Output is read at most this often: a batch that writes all the time
    // wakes the caller a few times a second, not at every line.
    static constexpr std::chrono::milliseconds ReadInterval { 50 };
    // How soon a caller looks again when nothing can tell the batch's end.
    static constexpr int NoHandleRetryMs = 20;

    // The clock the read interval is measured on; a test drives its own.
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(TClock clock) { FClock = std::move(clock); }

private:
    enum class TState { NotStarted, Waiting, BatchEnded, Done };

    // Writes the batch file: each product's line, a line end, an empty line.
    void WriteBatchFile(const std::string& fileName, int count);
    // Takes the last output, puts the log in place, lets the process go.
    void EndBatch();
    // A message with the notes, the shared pages, the Payment Links and
    // PayPal's rules, and the note on a log that could not be kept.
    std::string WithNotes(const std::string& message) const;

    static void PostProcessPage(const std::string& fileName);
    static std::string ReadFileText(const std::string& fileName);
    static std::string ReplaceApostrophes(std::string text);
    // Replaces the file's content as a whole: it is never left emptied or
    // half written.
    static void WriteFileText(const std::string& fileName, const std::string& text);

    const TProject& FJob;
    IRunWindow& FWindow;
    IBatchStarter& FStarter;
    TState FState = TState::NotStarted;
    int FCommands = 0; // the lines of the batch file
    bool FRan = false; // whether the batch was started
    bool FStopWaiting = false;
    std::unique_ptr<TBatchLog> FLog;
    std::unique_ptr<IProcess> FProcess;
    TClock FClock = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point FLastRead;
    std::vector<std::string> FNotes;
    // The pages that more than one line of the batch file makes, as the
    // final box names them.
    std::string FSharedPages;
    // How many products have no matching Payment Link, when the folder keeps links.
    std::string FLinkNote;
    // The job's problems with PayPal's button rules, for the final box.
    std::string FRuleProblems;
};

} // namespace dodediz
