#include "generate/TGenerationRun.h"

#include "base/EDodedizError.h"
#include "generate/IRunWindow.h"
#include "generate/PayPalRules.h"
#include "generate/PaymentCommandLine.h"
#include "generate/PaymentLinkNote.h"
#include "generate/SharedPageFiles.h"
#include "generate/TBatchLog.h"
#include "job/TProject.h"
#include "platform/BatchText.h"
#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"
#include "platform/IBatchStarter.h"
#include "platform/TSafeFile.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace dodediz {

namespace {

// The names of Run.bat and of the pages are our own: a link there is never
// followed. Both are made again at every run, so they are not flushed.
constexpr TWriteOptions OwnFileWrite { TLinkRule::Refuse, false };

} // namespace

TGenerationRun::TGenerationRun(const TProject& job, IRunWindow& window, IBatchStarter& starter)
    : FJob(job)
    , FWindow(window)
    , FStarter(starter)
{
}

TGenerationRun::~TGenerationRun() = default;

void TGenerationRun::Start()
{
    if (FState == TState::Waiting || FState == TState::BatchEnded)
        throw std::logic_error("the generation run is under way already");
    FState = TState::Done; // until the batch runs
    FRan = false;
    FStopWaiting = false;
    FProcess.reset();
    FLog.reset();
    FSharedPages.clear();
    FLinkNote.clear();
    FRuleProblems.clear();

    FCommands = FWindow.ListItemCount();
    if (FCommands == 0) {
        FWindow.ShowMessage("Create Products or Load a Job");
        return;
    }
    WriteBatchFile(BatchFileName, FCommands);
    // Of the products as Run.bat holds them: the list may change meanwhile.
    FSharedPages = SharedPageLines(FindSharedPages(FJob, FCommands));
    FLinkNote = PaymentLinkNote(FJob, FCommands, FWindow.LinksHint());
    FRuleProblems = RuleProblemLines(CheckJobForPayPal(FJob, FCommands, TRuleContext::OfFolder()));
    FLog = std::make_unique<TBatchLog>(LogFileName, FCommands, [this](int done) { FWindow.ShowProgress(done); });
    FProcess = FStarter.StartBatchFile(BatchFileName);
    if (!FProcess) {
        FWindow.ShowMessage("Bat not found!");
        FState = TState::BatchEnded;
        return;
    }
    FRan = true;
    FLastRead = FClock() - ReadInterval;
    FWindow.BeginProgress(FCommands);
    FState = TState::Waiting;
    // A batch that has ended already needs no wait.
    Advance();
}

TRunWait TGenerationRun::Wait() const
{
    TRunWait wait;
    if (FState != TState::Waiting) {
        wait.TimeoutMs = 0;
        return wait;
    }
    wait.ExitHandle = FProcess->WaitHandle();
    wait.OutputHandle = FProcess->OutputHandle();
    if (wait.OutputHandle >= 0) {
        const auto since = FClock() - FLastRead;
        if (since >= ReadInterval)
            wait.OutputDue = true;
        else
            wait.TimeoutMs
                = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(ReadInterval - since).count());
    }
    if (wait.ExitHandle < 0 && !wait.OutputDue && wait.TimeoutMs < 0)
        wait.TimeoutMs = NoHandleRetryMs;
    return wait;
}

void TGenerationRun::Advance()
{
    if (FState != TState::Waiting)
        return;
    if (FProcess->ReadOutput(*FLog))
        FLastRead = FClock();
    if (FProcess->GetExitCode() != STILL_ACTIVE || FStopWaiting)
        EndBatch();
}

void TGenerationRun::StopWaiting()
{
    if (FState != TState::Waiting)
        return;
    FStopWaiting = true;
    Advance();
}

void TGenerationRun::EndBatch()
{
    // What the batch wrote just before it ended; a program it left running
    // in the background may still hold the output open, so stop once
    // nothing more is waiting.
    while (FProcess->ReadOutput(*FLog)) { }
    FProcess.reset();
    FState = TState::BatchEnded;
    FWindow.EndProgress();
    FLog->Finish();
}

std::string TGenerationRun::WithNotes(const std::string& message) const
{
    std::string text = message;
    for (const std::string& note : FNotes)
        text += "\r\r" + note;
    if (!FSharedPages.empty())
        text += "\r\r" + FSharedPages;
    if (!FLinkNote.empty())
        text += "\r\r" + FLinkNote;
    if (!FRuleProblems.empty())
        text += "\r\rPayPal may refuse these pages:\r" + FRuleProblems;
    return !FRan || !FLog || FLog->Problem().empty() ? text : text + "\r\r" + FLog->Problem();
}

void TGenerationRun::Finish()
{
    if (FState != TState::BatchEnded)
        throw std::logic_error("the generation run has no batch that ended");
    FState = TState::Done;
    // Products may have come or gone while the batch ran: walk the list as
    // it stands now.
    const int count = FWindow.ListItemCount();
    for (int i = 0; i < count; ++i) {
        try {
            PostProcessPage(PageFileName(FJob.GetProduct(i)));
        } catch (const EDodedizError& error) {
            // What the batch said while it made this page comes after.
            const std::string said = i < FCommands && FRan ? FLog->CommandOutput(i + 1) : std::string();
            throw EDodedizError(WithNotes(said.empty() ? error.Message() : error.Message() + ".\r\r" + said));
        }
    }
    FWindow.ShowMessage(FinalText());
}

void TGenerationRun::AddFinalNote(std::string note)
{
    FNotes.push_back(std::move(note));
}

std::string TGenerationRun::FinalText() const
{
    std::string text = "All Done !";
    const std::string said = FRan && FLog ? FLog->Summary() : std::string();
    if (!said.empty())
        text += "\r\r" + said;
    return WithNotes(text);
}

void TGenerationRun::WriteBatchFile(const std::string& fileName, int count)
{
    // Replaced as a whole: after a failure the old batch file is still
    // there byte for byte, and nothing is run.
    try {
        TSafeFile file(fileName, OwnFileWrite);
        file.Open();
        // Lines are gathered into writes of about 64 KiB; a longer line (a
        // name of megabytes) is written as it is, not copied again.
        constexpr std::size_t WriteSize = 1 << 16;
        std::string lines;
        for (int i = 0; i < count; ++i) {
            std::string line = BatchLineBytes(BuildCommandLine(FJob.GetProduct(i), FJob));
            line.append("\r\n\r\n");
            if (lines.size() + line.size() > WriteSize) {
                file.Write(lines);
                lines.clear();
            }
            if (line.size() > WriteSize)
                file.Write(line);
            else
                lines.append(line);
        }
        file.Write(lines);
        file.Commit();
    } catch (const EFileError& e) {
        throw FileErrorMessage(e, TFileRole::BatchFile);
    }
}

void TGenerationRun::PostProcessPage(const std::string& fileName)
{
    // A page without apostrophes (our tool writes none) would be written
    // back byte for byte: it is left as it is, which spares replacing
    // thousands of files after a long run.
    const std::string text = ReadFileText(fileName);
    if (text.find('\'') == std::string::npos)
        return;
    WriteFileText(fileName, ReplaceApostrophes(text));
}

std::string TGenerationRun::ReadFileText(const std::string& fileName)
{
    try {
        return ReadWholeFile(fileName, { TLinkRule::Refuse });
    } catch (const EFileError& e) {
        throw FileErrorMessage(e);
    }
}

std::string TGenerationRun::ReplaceApostrophes(std::string text)
{
    std::replace(text.begin(), text.end(), '\'', ' ');
    return text;
}

void TGenerationRun::WriteFileText(const std::string& fileName, const std::string& text)
{
    try {
        WriteFileAtomically(fileName, text, OwnFileWrite);
    } catch (const EFileError& e) {
        throw FileErrorMessage(e);
    }
}

} // namespace dodediz
