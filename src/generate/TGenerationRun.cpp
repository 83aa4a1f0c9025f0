#include "generate/TGenerationRun.h"

#include "base/EDodedizError.h"
#include "generate/IRunWindow.h"
#include "generate/PaymentCommandLine.h"
#include "generate/SharedPageFiles.h"
#include "generate/TBatchLog.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"
#include "platform/IShell.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace dodediz {

namespace {

// The message with the note on a log that could not be kept, if the batch
// ran and its log was not kept.
std::string WithNote(const std::string& message, const TBatchLog& log, bool ran)
{
    return !ran || log.Problem().empty() ? message : message + "\r\r" + log.Problem();
}

// The names of Run.bat and of the pages are our own: a link there is never
// followed. Both are made again at every run, so they are not flushed.
constexpr TWriteOptions OwnFileWrite { TLinkRule::Refuse, false };

} // namespace

TGenerationRun::TGenerationRun(const TProject& job, IRunWindow& window, IShell& shell)
    : FJob(job)
    , FWindow(window)
    , FShell(shell)
{
}

void TGenerationRun::Execute()
{
    int count = FWindow.ListItemCount();
    if (count == 0) {
        FWindow.ShowMessage("Create Products or Load a Job");
        return;
    }
    WriteBatchFile(BatchFileName, count);
    // Of the products as Run.bat holds them: the list may change meanwhile.
    const std::string lines = FinalLines(count);
    auto withLines = [&lines](std::string text) { return lines.empty() ? text : text + "\r\r" + lines; };
    TBatchLog log(LogFileName, [this](int done) { FWindow.ShowProgress(done); });
    const bool ran = RunBatchFile(log, count);

    // Products may have come or gone while the batch ran: walk the list as
    // it stands now.
    const int commands = count;
    count = FWindow.ListItemCount();
    for (int i = 0; i < count; ++i) {
        try {
            PostProcessPage(PageFileName(FJob.GetProduct(i)));
        } catch (const EDodedizError& error) {
            // What the batch said while it made this page comes after.
            const std::string said = i < commands && ran ? log.CommandOutput(i + 1) : std::string();
            throw EDodedizError(
                WithNote(withLines(said.empty() ? error.Message() : error.Message() + ".\r\r" + said), log, ran));
        }
    }
    const std::string said = ran ? log.Summary() : std::string();
    FWindow.ShowMessage(WithNote(withLines(said.empty() ? "All Done !" : "All Done !\r\r" + said), log, ran));
}

void TGenerationRun::AddFinalLine(std::string line)
{
    FFinalLines.push_back(std::move(line));
}

std::string TGenerationRun::FinalLines(int commands) const
{
    std::string lines;
    for (const std::string& line : FFinalLines)
        lines.append(lines.empty() ? "" : "\r").append(line);
    const std::string shared = SharedPageLines(FindSharedPages(FJob, commands));
    if (!shared.empty())
        lines.append(lines.empty() ? "" : "\r").append(shared);
    return lines;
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
            std::string line = BuildCommandLine(FJob.GetProduct(i), FJob);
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

bool TGenerationRun::RunBatchFile(TBatchLog& log, int commands)
{
    auto process = FShell.StartBatchFile(BatchFileName);
    if (!process) {
        FWindow.ShowMessage("Bat not found!");
        return false;
    }
    // Sleeps between passes until a window message arrives, the batch ends
    // or it has written something, instead of spinning on the exit code.
    // Output is read at most every ReadInterval: a batch that writes all the
    // time then wakes the window a few times a second, not at every line.
    using TClock = std::chrono::steady_clock;
    constexpr auto ReadInterval = std::chrono::milliseconds(50);
    auto lastRead = TClock::now() - ReadInterval;
    FWindow.BeginProgress(commands);
    for (;;) {
        FWindow.ProcessMessages();
        if (process->ReadOutput(log))
            lastRead = TClock::now();
        if (process->GetExitCode() != STILL_ACTIVE || FWindow.Terminated())
            break;
        std::vector<int> handles { process->WaitHandle() };
        int timeoutMs = -1;
        if (process->OutputHandle() >= 0) {
            const auto since = TClock::now() - lastRead;
            if (since >= ReadInterval)
                handles.push_back(process->OutputHandle());
            else
                timeoutMs
                    = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(ReadInterval - since).count());
        }
        FWindow.WaitForMessages(handles, timeoutMs);
    }
    // What the batch wrote just before it ended; a program it left running
    // in the background may still hold the output open, so stop once
    // nothing more is waiting.
    while (process->ReadOutput(log)) { }
    FWindow.EndProgress();
    log.Finish();
    return true;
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
