// dodediz-job import: products from a spreadsheet into a job file.

#include "EUsageError.h"
#include "JobCommand.h"
#include "SettingOptions.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"

#include "base/EDodedizError.h"
#include "job/ProductSheet.h"
#include "job/TProject.h"

#include <optional>
#include <ostream>
#include <set>
#include <string_view>

namespace dodediz::jobcli {

namespace {

// --columns name=HEADER,id=HEADER,amount=HEADER, any of the three.
TSheetColumnChoice ColumnChoice(const std::optional<std::string>& option)
{
    // A role the option does not name keeps its empty default, as all three do when the option is
    // not given.
    TSheetColumnChoice choice;
    if (!option)
        return choice;
    std::string_view rest = *option;
    while (!rest.empty()) {
        // For "name=Title,amount=Price" the first round takes "name=Title" and leaves
        // "amount=Price"; the second finds no comma, takes all of it and leaves nothing, which
        // ends the loop.
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        // A comma at the very end leaves nothing to read and is accepted. Two commas in a row give
        // an empty pair, which is refused below. Since each comma separates, a header that
        // contains one cannot be named here.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        const std::string_view role = pair.substr(0, equals);
        // Only the first equals sign divides, so "name=A=B" asks for the header "A=B". Without one
        // the header is empty, which is refused below.
        const std::string header(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        // Roles match exactly, in small letters. A role given twice keeps the last header.
        std::string* target = role == "name" ? &choice.Name
            : role == "id"                   ? &choice.Id
            : role == "amount"               ? &choice.Amount
                                             : nullptr;
        if (!target || header.empty())
            throw EUsageError("--columns takes name=HEADER,id=HEADER,amount=HEADER (any of the three)");
        *target = header;
    }
    return choice;
}

// Works on the job in memory and saves it once, near the end. An exception from any step before
// the save leaves the job file as it was.
int RunImport(const std::vector<std::string>& args, TCommandOutput& output)
{
    // A copy of the set, so --columns is added for this subcommand only.
    std::set<std::string> valueOptions = SettingOptions();
    valueOptions.insert("--columns");
    const TCommandArgs parsed(args, { "--replace" }, valueOptions);
    const std::vector<std::string>& names = parsed.Names(2, 2);
    const std::string& jobFile = names[0];
    const std::string& sheetFile = names[1];

    // The whole sheet first: a bad row leaves the job file untouched.
    TProductSheet sheet = ReadProductSheetFileReport(sheetFile, ColumnChoice(parsed.Value("--columns")));
    // A reference into sheet, which has to live on: its products are moved out below and its notes
    // are printed after the save.
    std::vector<std::unique_ptr<TProduct>>& products = sheet.Products;
    const std::size_t imported = products.size();
    // A header alone is most likely the wrong file.
    if (products.empty())
        throw EDodedizError::Format("\"%s\" holds no products: the job is not written", sheetFile);

    TProject job;
    TJobFileWindow window;
    // Only when nothing is at that path does the job start empty. Anything that is there must load
    // as a job first, so a mistyped name of some other file is not simply overwritten.
    if (!NothingAt(jobFile))
        LoadJob(jobFile, job, window);
    // Belongs between loading and adding: earlier there would be nothing to clear, later the
    // imported products would go too.
    if (parsed.Has("--replace"))
        job.ClearAll(window);
    // The job takes over each product. The pointers left in the vector are null afterwards, so it
    // must not be used for its products again.
    for (auto& product : products)
        job.AddProduct(std::move(product));
    // The settings are kept by the window, not by the job. They are read, changed where an option
    // was given and put back, so the others stay as the file had them.
    TJobSettings settings = window.ReadSettings();
    ApplySettingOptions(parsed, settings);
    // Has to come before the save, which is handed the window and takes the settings from there.
    window.ShowSettings(settings);

    // The window's Save Job, with the settings the file had.
    job.SaveToFile(jobFile, window);
    // Printed after the save, so an import that fails does not first tell which columns it used.
    for (const std::string& note : sheet.Notes)
        output.Out << note << "\n";
    // The two counts differ when products are added: 3 rows into a job of 2 report 3 imported and
    // 5 in the job. With --replace both are 3.
    output.Out << "imported " << imported << " products into " << jobFile << ", which has " << job.ProductCount()
               << "\n";
    return ExitDone;
}

} // namespace

// The setting options' help is a macro that expands to a string literal and joins the text before
// it, so no comma may stand between them.
const TJobCommand ImportCommand { "import",
    "JOB.vjb PRODUCTS.csv [--replace] [--columns name=HEADER,id=HEADER,amount=HEADER] [SETTING OPTIONS]",
    "Add the products of a spreadsheet to a job",
    "Adds the products of PRODUCTS.csv after the ones the job has (as Add Product\n"
    "does), or with --replace instead of them. The job's settings stay as they\n"
    "are, but for the ones the options set; a job file that does not exist is\n"
    "made, with the settings the options give and the others empty. The job is\n"
    "written as Save Job writes it: all at once, so a failure keeps the old file.\n"
    "A sheet without products is refused.\n"
    "\n"
    "The spreadsheet is CSV as spreadsheets and shop systems save it: UTF-8 (with\n"
    "or without its mark), UTF-16 with its mark, or else windows-1252; separated\n"
    "by the comma, semicolon or tab its header uses. Or it is a workbook, known by\n"
    "its content whatever it is called: Excel's .xlsx (Google Sheets and\n"
    "LibreOffice save it too), LibreOffice's .ods, or Excel 97-2003's .xls. Of a\n"
    "workbook the first sheet whose header the rules below find is read; a\n"
    "number is read as the cell shows it, a formula's value as last saved. The\n"
    "header is the first of the first ten lines (rows) that names a name and an\n"
    "amount column. Columns are\n"
    "found by the names shops give them (Title, Item Name, Variant SKU, Custom\n"
    "label (SKU), Reference #, Regular price, Current price, ...), in any order\n"
    "and letter case; of several id columns the seller's own code wins (SKU,\n"
    "reference, product code, model, then a shop's number). Amounts may carry a\n"
    "currency and grouping (\"$1,234.56\", \"1.234,56 EUR\"); one that reads two\n"
    "ways (\"1,234\") is refused. A shop's variants become products of their own\n"
    "(\"T-Shirt - Red / M\"), and their parent rows are skipped. The import says\n"
    "which columns (and which sheet) it used and what it skipped. A bad row (a\n"
    "missing column, no name or id, an amount that is not one, a broken quote) is\n"
    "named with its file and line, or its file, sheet and row, and nothing is\n"
    "imported; a damaged or password-protected workbook is named as one.\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb       the job file\n"
    "  PRODUCTS.csv  the spreadsheet: CSV, .xlsx, .ods or .xls\n"
    "  --replace     replace the job's products instead of adding to them\n"
    "  --columns name=HEADER,id=HEADER,amount=HEADER\n"
    "                the columns to take, any of the three, by their header\n"
    "\n"
    "Setting options (as dodediz-job set takes them):\n" DODEDIZ_SETTING_OPTIONS_HELP,
    RunImport };

} // namespace dodediz::jobcli
