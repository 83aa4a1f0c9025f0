// dodediz-job import: products from a spreadsheet into a job file.

#include "JobCommand.h"
#include "SettingOptions.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"

#include "base/EDodedizError.h"
#include "job/ProductSheet.h"
#include "job/TProject.h"

#include <ostream>

namespace dodediz::jobcli {

namespace {

int RunImport(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, { "--replace" }, SettingOptions());
    const std::vector<std::string>& names = parsed.Names(2, 2);
    const std::string& jobFile = names[0];
    const std::string& sheetFile = names[1];

    // The whole sheet first: a bad row leaves the job file untouched.
    std::vector<std::unique_ptr<TProduct>> products = ReadProductSheetFile(sheetFile);
    const std::size_t imported = products.size();
    // A header alone is most likely the wrong file.
    if (products.empty())
        throw EDodedizError::Format("\"%s\" holds no products: the job is not written", sheetFile);

    TProject job;
    TJobFileWindow window;
    if (!NothingAt(jobFile))
        LoadJob(jobFile, job, window);
    if (parsed.Has("--replace"))
        job.ClearAll(window);
    for (auto& product : products)
        job.AddProduct(std::move(product));
    TJobSettings settings = window.ReadSettings();
    ApplySettingOptions(parsed, settings);
    window.ShowSettings(settings);

    // The window's Save Job, with the settings the file had.
    job.SaveToFile(jobFile, window);
    output.Out << "imported " << imported << " products into " << jobFile << ", which has " << job.ProductCount()
               << "\n";
    return ExitDone;
}

} // namespace

const TJobCommand ImportCommand { "import", "JOB.vjb PRODUCTS.csv [--replace] [SETTING OPTIONS]",
    "Add the products of a spreadsheet to a job",
    "Adds the products of PRODUCTS.csv after the ones the job has (as Add Product\n"
    "does), or with --replace instead of them. The job's settings stay as they\n"
    "are, but for the ones the options set; a job file that does not exist is\n"
    "made, with the settings the options give and the others empty. The job is\n"
    "written as Save Job writes it: all at once, so a failure keeps the old file.\n"
    "A sheet without products is refused.\n"
    "\n"
    "The spreadsheet is CSV, UTF-8 (with or without a byte-order mark), with a\n"
    "header row naming the columns in any order and letter case:\n"
    "  name    (or item_name, product name)\n"
    "  id      (or item_number, sku, product id)\n"
    "  amount  (or price)\n"
    "Other columns are ignored. The separator is comma, semicolon or tab, as the\n"
    "header uses; with semicolon or tab an amount may be written \"19,95\". Quoted\n"
    "fields may hold separators, doubled quotes and line breaks. A bad row (a\n"
    "missing column, an empty name or id, an amount that is not a number, a\n"
    "broken quote) is named with its file and line, and nothing is imported.\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb       the job file\n"
    "  PRODUCTS.csv  the spreadsheet\n"
    "  --replace     replace the job's products instead of adding to them\n"
    "\n"
    "Setting options (as dodediz-job set takes them):\n" DODEDIZ_SETTING_OPTIONS_HELP,
    RunImport };

} // namespace dodediz::jobcli
