#include "TLineSchedule.h"

#include <algorithm>

namespace dodediz::batch {

TLineSchedule::TLineSchedule(std::size_t maxLines, std::size_t byteBudget, IReporter& reporter)
    : FMaxLines(std::max<std::size_t>(maxLines, 1))
    , FByteBudget(byteBudget)
    , FReporter(reporter)
{
}

TLineSchedule::TLine& TLineSchedule::Admit(std::vector<std::string> args)
{
    auto line = std::make_unique<TLine>();
    for (const auto& arg : args)
        line->Bytes += arg.size() + 1;
    line->Args = std::move(args);

    std::unique_lock lock(FMutex);
    for (;;) {
        const bool room
            = FUnderWay.size() < FMaxLines && (FRunningBytes == 0 || FRunningBytes + line->Bytes <= FByteBudget);
        if (room) {
            // Looked up while no line under way has finished: a line that
            // could have been changing one of these names is still there
            // for Blocks to find.
            const long long completed = FCompleted;
            lock.unlock();
            TLineFiles files = TLineFiles::OfToolLine(line->Args);
            lock.lock();
            if (completed != FCompleted)
                files = TLineFiles::OfToolLine(line->Args);
            line->Files = std::move(files);
            if (!Blocks(*line))
                break;
        }
        Step(lock);
    }
    TLine& admitted = *line;
    FUnderWay.push_back(std::move(line));
    FRunningBytes += admitted.Bytes;
    return admitted;
}

void TLineSchedule::AddFinished(int exitCode, std::string messages)
{
    auto line = std::make_unique<TLine>();
    line->ExitCode = exitCode;
    line->Messages = std::move(messages);
    line->Done = true;
    std::unique_lock lock(FMutex);
    // Behind a slow line, a long run of such lines must not pile up.
    while (FUnderWay.size() >= FMaxLines)
        Step(lock);
    FUnderWay.push_back(std::move(line));
    while (!FUnderWay.empty() && FUnderWay.front()->Done)
        Step(lock);
}

void TLineSchedule::Complete(TLine& line, int exitCode, std::string&& messages, bool failed) noexcept
{
    {
        std::lock_guard lock(FMutex);
        line.ExitCode = exitCode;
        line.Messages = std::move(messages);
        line.Failed = failed;
        line.Done = true;
        FRunningBytes -= line.Bytes;
        std::vector<std::string>().swap(line.Args);
        ++FCompleted;
    }
    FLineDone.notify_all();
}

void TLineSchedule::WaitBeforeLookup(std::string_view command)
{
    std::unique_lock lock(FMutex);
    auto mayWrite = [command](const auto& line) { return !line->Done && line->Files.MayWriteProgram(command); };
    while (std::any_of(FUnderWay.begin(), FUnderWay.end(), mayWrite))
        Step(lock);
}

void TLineSchedule::ReportFinished()
{
    std::unique_lock lock(FMutex);
    while (!FUnderWay.empty() && FUnderWay.front()->Done)
        Step(lock);
}

void TLineSchedule::WaitForAll()
{
    std::unique_lock lock(FMutex);
    while (!FUnderWay.empty())
        Step(lock);
    lock.unlock();
    FReporter.Waiting();
}

bool TLineSchedule::Blocks(const TLine& line) const
{
    return std::any_of(FUnderWay.begin(), FUnderWay.end(),
        [&line](const auto& other) { return !other->Done && other->Files.ConflictsWith(line.Files); });
}

void TLineSchedule::Step(std::unique_lock<std::mutex>& lock)
{
    if (!FUnderWay.empty() && FUnderWay.front()->Done) {
        std::unique_ptr<TLine> line = std::move(FUnderWay.front());
        FUnderWay.pop_front();
        lock.unlock();
        FReporter.Reported(*line);
        line.reset();
        lock.lock();
        return;
    }
    const long long seen = FCompleted;
    lock.unlock();
    FReporter.Waiting();
    lock.lock();
    FLineDone.wait(lock, [this, seen] { return FCompleted != seen; });
}

} // namespace dodediz::batch
