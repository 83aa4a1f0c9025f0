#pragma once

#include "TLineFiles.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz::batch {

// The lines under way, in line order: the one place that decides when a
// line of our tool may start and that hands finished lines back in their
// order. A line starts only when
// - fewer lines than the limit are under way, and the arguments of those
//   not finished yet and its own fit in the byte budget (a larger line
//   waits until it is the only one);
// - no earlier line still running writes a file it reads or writes, or
//   reads a file it writes (TLineFiles, looked up again after each wait, so
//   a name resolved while an earlier writer ran is never used).
// All calls but Complete come from the thread that runs the batch; the
// reporter is called on that thread, never with the lock held.
class TLineSchedule {
public:
    struct TLine {
        std::vector<std::string> Args;
        TLineFiles Files;
        std::size_t Bytes = 0;
        std::string Messages;
        int ExitCode = 0;
        bool Failed = false; // ran out of memory without a message
        bool Done = false;
    };

    class IReporter {
    public:
        virtual ~IReporter() = default;
        // A finished line, in line order.
        virtual void Reported(TLine& line) noexcept = 0;
        // The batch is about to wait: what was reported should be written.
        virtual void Waiting() noexcept = 0;
    };

    TLineSchedule(std::size_t maxLines, std::size_t byteBudget, IReporter& reporter);
    TLineSchedule(const TLineSchedule&) = delete;
    TLineSchedule& operator=(const TLineSchedule&) = delete;

    // Adds a line of our tool once it may start; the caller then runs it
    // and hands the result to Complete.
    TLine& Admit(std::vector<std::string> args);

    // Adds a line that finished without running anything in the pool.
    void AddFinished(int exitCode, std::string messages);

    // Any thread: the line's result. Its arguments are dropped here.
    void Complete(TLine& line, int exitCode, std::string&& messages, bool failed = false) noexcept;

    // Until every earlier line whose page could be what the lookup finds
    // for `command` has finished.
    void WaitBeforeLookup(std::string_view command);

    // Hands out the finished lines at the front, without waiting.
    void ReportFinished();

    // Until every line has finished and been reported.
    void WaitForAll();

private:
    bool Blocks(const TLine& line) const; // lock held
    // Reports the finished lines at the front, then waits until one more
    // line finishes (or returns at once when some were reported).
    void Step(std::unique_lock<std::mutex>& lock);

    std::size_t FMaxLines;
    std::size_t FByteBudget;
    IReporter& FReporter;

    std::mutex FMutex;
    std::condition_variable FLineDone;
    std::deque<std::unique_ptr<TLine>> FUnderWay; // in line order, finished or not
    std::size_t FRunningBytes = 0; // arguments of the lines not finished
    long long FCompleted = 0;
};

} // namespace dodediz::batch
