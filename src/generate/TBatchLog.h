#pragma once

#include "platform/IBatchStarter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dodediz {

class TSafeFile;

// The output of one run's batch, as the window collects it while it waits:
// kept whole in a log file beside the batch file (replaced at each run), cut
// into the output of each command, and summed up for the seller. Memory
// stays small however much the batch prints.
class TBatchLog : public IBatchListener {
public:
    // The most a summary or a command's output shows.
    static constexpr int MaxSummaryLines = 30;
    static constexpr std::size_t MaxLineLength = 1000;
    static constexpr std::size_t MaxCommandOutput = 4096;

    // `onLinesFinished` hears each new count of finished commands. The
    // batch has `commands` of them: any line of its output may look like a
    // count, so a larger one is not believed.
    TBatchLog(std::string fileName, int commands, std::function<void(int)> onLinesFinished);
    ~TBatchLog() override;

    void BatchOutput(std::string_view bytes) override;
    void LinesFinished(int count) override;

    // Puts the log file in place, once the batch has ended.
    void Finish();

    // What the `command`-th command of the batch (the first is 1) printed,
    // its lines separated by carriage returns; empty when it printed
    // nothing or this is not known.
    std::string CommandOutput(int command) const;

    // Each distinct line of the output once, in the order they first came,
    // with the number of times when it came more often; carriage returns
    // between lines. Empty when the batch printed nothing.
    std::string Summary() const;

    // Why the log file could not be kept; empty when it was.
    const std::string& Problem() const { return FProblem; }

private:
    void KeepLine(std::string line);
    void Fail(const std::string& why);

    struct TSeenLine {
        std::string Text;
        std::uint64_t Count = 0;
    };

    std::string FFileName;
    std::function<void(int)> FOnLinesFinished;
    std::size_t FCommands;
    std::unique_ptr<TSafeFile> FFile;
    bool FFinished = false;
    std::string FProblem;
    std::uint64_t FWritten = 0; // bytes of output so far
    std::vector<std::uint64_t> FCommandEnds; // where the output of each finished command ends
    std::string FPartialLine; // the last line, not ended yet
    std::vector<TSeenLine> FSeen;
    std::uint64_t FUnseenLines = 0; // lines beyond the ones kept for the summary
};

} // namespace dodediz
