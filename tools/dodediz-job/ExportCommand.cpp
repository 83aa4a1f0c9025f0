// dodediz-job export: a job's products as a spreadsheet.

#include "JobCommand.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"

#include "base/EDodedizError.h"
#include "job/ProductSheet.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"

#include <ostream>

namespace dodediz::jobcli {

namespace {

// One name sends the sheet to standard output, two write it to the second. The job file is only
// read.
int RunExport(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, {});
    const std::vector<std::string>& names = parsed.Names(1, 2);
    TProject job;
    TJobFileWindow window;
    LoadJob(names[0], job, window);

    // The whole text is made before the target is touched, so a job that cannot be loaded or
    // turned into a sheet leaves an old spreadsheet as it was.
    const std::string sheet = ProductSheetText(job);
    // Nothing but the sheet goes to Out, so the output can be piped into another program.
    if (names.size() == 1) {
        output.Out << sheet;
        return ExitDone;
    }
    try {
        WriteFileAtomically(names[1], sheet);
    } catch (const EFileError& error) {
        throw FileErrorMessage(error);
    }
    return ExitDone;
}

} // namespace

// A const object is local to its file by default; the extern declaration in JobCommand.h is what
// lets the command table refer to it.
const TJobCommand ExportCommand { "export", "JOB.vjb [PRODUCTS.csv]", "Write a job's products as a spreadsheet",
    "Writes the job's products as CSV: a header \"name,id,amount\", then one row\n"
    "per product, CRLF line ends, fields quoted where they need it, the amount in\n"
    "the job's own text. `import` reads it back to the same job. Without\n"
    "PRODUCTS.csv the spreadsheet goes to standard output; a file is replaced all\n"
    "at once.\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb       the job file\n"
    "  PRODUCTS.csv  the spreadsheet to write\n",
    RunExport };

} // namespace dodediz::jobcli
