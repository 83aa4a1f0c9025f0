// dodediz-job generate: the window's Generate Buy Now Buttons without the
// window.

#include "JobCommand.h"
#include "TCommandArgs.h"
#include "TCommandRunWindow.h"
#include "TJobFileWindow.h"
#include "TProgressBar.h"

#include "base/EDodedizError.h"
#include "base/WorkingFolder.h"
#include "generate/RunToEnd.h"
#include "generate/TGenerationRun.h"
#include "job/TProject.h"
#include "platform/DefaultBatchStarter.h"
#include "platform/DescriptorWrite.h"

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <system_error>

namespace dodediz::jobcli {

namespace {

// Message boxes separate their lines with carriage returns.
std::string AsLines(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

int RunGenerate(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, {}, { "--folder" });
    const std::string& jobFile = parsed.Names(1, 1)[0];
    TProject job;
    TJobFileWindow jobWindow;
    LoadJobWithProducts(jobFile, job, jobWindow);

    // The run writes Run.bat, Run.log and the pages where it works.
    if (const auto folder = parsed.Value("--folder"); folder) {
        if (const int error = ChangeWorkingFolder(*folder); error != 0)
            throw EDodedizError(
                "cannot work in the folder \"" + *folder + "\": " + std::generic_category().message(error));
    }

    TProgressBar bar(output.Err, IsTerminal(STDERR_FILENO));
    TCommandRunWindow window(job, bar);
    // Run.bat is run as the window runs it: by the batch interpreter beside
    // this program, on Windows by the shell and cmd.exe.
    const std::unique_ptr<IBatchStarter> starter = MakeDefaultBatchStarter();
    try {
        TGenerationRun run(job, window, *starter);
        RunToEnd(run);
    } catch (const EDodedizError& error) {
        bar.End();
        for (const std::string& message : window.Messages)
            output.Err << AsLines(message) << "\n";
        output.Err << "dodediz-job: " << AsLines(error.Message()) << std::endl;
        return ExitFailed;
    }
    // The last box is the run's end: "All Done !" and its warnings; any
    // before it told of a problem on the way.
    if (window.Messages.empty())
        throw EDodedizError("the run ended without a word");
    for (std::size_t i = 0; i + 1 < window.Messages.size(); ++i)
        output.Err << AsLines(window.Messages[i]) << "\n";
    output.Out << AsLines(window.Messages.back()) << "\n";
    return ExitDone;
}

} // namespace

const TJobCommand GenerateCommand { "generate", "JOB.vjb [--folder DIR]",
    "Make the job's Buy Now pages, as the window's Generate does",
    "Runs what the window's Generate Buy Now Buttons runs, in DIR (default: the\n"
    "current folder): writes Run.bat with one encryption tool line per product,\n"
    "runs it with dodediz-bat, keeps its output in Run.log, and turns every\n"
    "apostrophe of the pages into a blank. The settings are the job file's.\n"
    "The key files my-pubcert.pem, my-prvkey.pem and paypal_cert_pem.txt are\n"
    "read from DIR.\n"
    "\n"
    "\"All Done !\" and its warnings (the tool's warnings, each once with its\n"
    "count, and each page that more than one product makes) go to standard\n"
    "output. When a page is not made, the error and the tool's lines about it go\n"
    "to standard error and the exit status is 1. On a terminal, standard error\n"
    "shows a bar of the pages done while the batch runs.\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb       the job file (a name relative to the current folder)\n"
    "  --folder DIR  the folder to work in\n",
    RunGenerate };

} // namespace dodediz::jobcli
