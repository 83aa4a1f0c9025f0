/*
 * Collects a batch's output as it arrives: the raw bytes go to a log file, the distinct lines to a
 * bounded summary, and the offset at which each command ended to FCommandEnds. BatchOutput must
 * get a command's bytes before LinesFinished reports its end, because that offset is the number of
 * bytes received so far. Finish commits the file, and CommandOutput then reads its slices back
 * from it.
 */
#include "generate/TBatchLog.h"

#include "platform/FileAccess.h"

#include <algorithm>
#include <utility>

namespace dodediz {

namespace {

// Lines of output as a message box shows them: carriage returns between.
std::string JoinLines(std::string_view bytes)
{
    // "a\r\nb\n" becomes "a\rb": the final line break adds no empty line, and empty lines before
    // the first text leave no trace.
    std::string text;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!text.empty())
            text.push_back('\r');
        text.append(line.substr(0, TBatchLog::MaxLineLength));
        start = end + 1;
    }
    return text;
}

std::string Count(std::uint64_t count)
{
    return std::to_string(count);
}

} // namespace

TBatchLog::TBatchLog(std::string fileName, int commands, std::function<void(int)> onLinesFinished)
    : FFileName(std::move(fileName))
    , FOnLinesFinished(std::move(onLinesFinished))
    , FCommands(static_cast<std::size_t>(std::max(commands, 0)))
{
    // A log that cannot be kept costs the seller the log, not the run.
    try {
        FFile = std::make_unique<TSafeFile>(FFileName, TWriteOptions { TLinkRule::Refuse, false });
        FFile->Open();
    } catch (const EFileError& e) {
        Fail(e.Reason());
    }
}

TBatchLog::~TBatchLog() = default;

// Dropping the file makes later writes skip it, while the summary and the counts go on.
void TBatchLog::Fail(const std::string& why)
{
    FProblem = "The batch's output could not be kept in " + FFileName + ": " + why;
    FFile.reset();
}

void TBatchLog::BatchOutput(std::string_view bytes)
{
    if (FFile) {
        try {
            FFile->Write(bytes);
        } catch (const EFileError& e) {
            Fail(e.Reason());
        }
    }
    // Counted even without a file, since LinesFinished still needs the position.
    FWritten += bytes.size();

    // A line may be spread over several calls: "ab", then "c\n", is kept as "abc". Beyond
    // MaxLineLength the rest of a line is dropped, so a batch that prints no line break cannot
    // fill memory.
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        if (FPartialLine.size() < MaxLineLength)
            FPartialLine.append(piece.substr(0, MaxLineLength - FPartialLine.size()));
        if (end == std::string_view::npos)
            return;
        KeepLine(std::exchange(FPartialLine, {}));
        bytes.remove_prefix(end + 1);
    }
}

void TBatchLog::KeepLine(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    for (auto& seen : FSeen) {
        if (seen.Text == line) {
            ++seen.Count;
            return;
        }
    }
    // Once 30 distinct lines are kept, each further line that matches none of them is just
    // counted, repeats included.
    if (FSeen.size() < static_cast<std::size_t>(MaxSummaryLines))
        FSeen.push_back({ std::move(line), 1 });
    else
        ++FUnseenLines;
}

void TBatchLog::LinesFinished(int count)
{
    if (count < 0)
        return;
    // Counts only grow, and never past the batch's own commands: a
    // program a line starts may print what looks like a count.
    const auto finished = static_cast<std::size_t>(count);
    if (finished <= FCommandEnds.size() || finished > FCommands)
        return;
    // When the count jumps, say from 1 to 3, commands 2 and 3 both get the current offset: the new
    // output goes to command 2, and command 3 shows none.
    FCommandEnds.resize(finished, FWritten);
    if (FOnLinesFinished)
        FOnLinesFinished(count);
}

void TBatchLog::Finish()
{
    // Output that ended without a line break still has its last line waiting here.
    if (!FPartialLine.empty())
        KeepLine(std::exchange(FPartialLine, {}));
    if (!FFile)
        return;
    try {
        FFile->Commit();
        FFinished = true;
    } catch (const EFileError& e) {
        Fail(e.Reason());
    }
}

std::string TBatchLog::CommandOutput(int command) const
{
    if (!FFinished || command < 1 || static_cast<std::size_t>(command) > FCommandEnds.size())
        return {};
    // With ends at 10 and 25, command 2 takes the 15 bytes from offset 10; the first command has
    // no predecessor and starts at 0.
    const std::uint64_t begin = command == 1 ? 0 : FCommandEnds[static_cast<std::size_t>(command) - 2];
    const std::uint64_t end = FCommandEnds[static_cast<std::size_t>(command) - 1];
    if (end <= begin)
        return {};
    try {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, MaxCommandOutput));
        return JoinLines(ReadFileRange(FFileName, begin, length, { TLinkRule::Refuse }));
    } catch (const EFileError&) {
        // The log was removed or replaced since: nothing to add.
        return {};
    }
}

std::string TBatchLog::Summary() const
{
    std::string text;
    for (const auto& seen : FSeen) {
        if (!text.empty())
            text.push_back('\r');
        text.append(seen.Text);
        if (seen.Count > 1)
            text.append(" (" + Count(seen.Count) + " times)");
    }
    if (FUnseenLines > 0)
        text.append("\r... and " + Count(FUnseenLines) + " more lines, in " + FFileName);
    return text;
}

} // namespace dodediz
