#pragma once

#include <string>
#include <vector>

namespace dodediz {

class IRunWindow;
class IShell;
class TBatchLog;
class TProject;

// Generate Buy Now Buttons: writes Run.bat with one encryption tool line per
// product, runs it while the window stays responsive, then rewrites each
// product's page with its apostrophes turned into blanks.
class TGenerationRun {
public:
    TGenerationRun(const TProject& job, IRunWindow& window, IShell& shell);

    // The whole run, as the button starts it. Errors end it with an
    // EDodedizError for the error display.
    void Execute();

    // A line that the run's final box (the error as well as "All Done !")
    // adds after what the run itself has to say.
    void AddFinalLine(std::string line);

    static constexpr const char* BatchFileName = "Run.bat";
    // The batch's output of the last run, beside it.
    static constexpr const char* LogFileName = "Run.log";

private:
    // Writes the batch file: each product's line, a line end, an empty line.
    void WriteBatchFile(const std::string& fileName, int count);
    // Starts the batch and waits for its end, letting window messages
    // through and collecting its output in `log`; shows "Bat not found!"
    // and returns false when it cannot be started.
    bool RunBatchFile(TBatchLog& log, int commands);
    static void PostProcessPage(const std::string& fileName);

    static std::string ReadFileText(const std::string& fileName);
    static std::string ReplaceApostrophes(std::string text);
    // Replaces the file's content as a whole: it is never left emptied or
    // half written.
    static void WriteFileText(const std::string& fileName, const std::string& text);

    // What the final box adds to the run's own message: the lines given,
    // then one per page that more than one of the `commands` products made.
    std::string FinalLines(int commands) const;

    const TProject& FJob;
    std::vector<std::string> FFinalLines;
    IRunWindow& FWindow;
    IShell& FShell;
};

} // namespace dodediz
