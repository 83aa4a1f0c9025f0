// dodediz-job set: the job's settings without the window.

#include "EUsageError.h"
#include "JobCommand.h"
#include "SettingOptions.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"

#include "base/EDodedizError.h"
#include "job/TProject.h"

#include <ostream>
#include <string>

namespace dodediz::jobcli {

namespace {

// Loads the job, changes a copy of its settings and saves only after every check has passed, so a
// refused value or an empty job leaves the file as it was.
int RunSet(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, {}, SettingOptions());
    const std::string& jobFile = parsed.Names(1, 1)[0];
    TProject job;
    TJobFileWindow window;
    LoadJob(jobFile, job, window);
    // Starting from the loaded settings is what keeps those that no option names.
    TJobSettings settings = window.ReadSettings();
    const std::string changed = ApplySettingOptions(parsed, settings);
    // Empty means that no setting option was given. Giving a setting the value it already has
    // still counts and saves the job.
    if (changed.empty())
        throw EUsageError("name a setting to change");
    // As Save Job, which keeps no job without products.
    if (job.ProductCount() == 0)
        throw EDodedizError::Format(
            "the job \"%s\" has no products: import them first (dodediz-job import JOB.vjb PRODUCTS.csv)", jobFile);
    // The changed copy goes back into the window object first, because SaveToFile is handed that
    // window and not `settings`.
    window.ShowSettings(settings);
    job.SaveToFile(jobFile, window);
    output.Out << "set " << changed << " in " << jobFile << "\n";
    return ExitDone;
}

} // namespace

// The option lines of the help come from a macro that expands to a string literal, so the compiler
// joins it to the text before it; a comma between them would break the entry.
const TJobCommand SetCommand { "set",
    "JOB.vjb [--business X] [--cert-id X] [--location X] [--shipping yes|no] [--currency X] [--return URL] "
    "[--cancel URL]",
    "Change the job's PayPal settings",
    "Changes the settings the options name, keeps the others and the products,\n"
    "and writes the job as Save Job does: all at once, so a failure keeps the old\n"
    "file. A job without products is refused: import them first. An empty value\n"
    "empties the setting (the window then shows 0).\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb             the job file\n" DODEDIZ_SETTING_OPTIONS_HELP,
    RunSet };

} // namespace dodediz::jobcli
