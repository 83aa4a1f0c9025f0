// dodediz-job show: the job's settings and products as text.

#include "JobCommand.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"

#include "job/AmountText.h"
#include "job/TProject.h"

#include <ostream>

namespace dodediz::jobcli {

namespace {

// Reads the job and prints it without saving. Parsable text goes to standard output and the remark
// about empty settings to standard error, so pipes see only the data.
int RunShow(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, {});
    const std::string& jobFile = parsed.Names(1, 1)[0];
    TProject job;
    TJobFileWindow window;
    LoadJob(jobFile, job, window);

    // A reference into `job`, which has to outlive the printing.
    const TJobSettings& s = job.GetSettings();
    std::ostream& out = output.Out;
    // Exactly eight lines come before the products: seven settings and the count. The help's `tail
    // -n +9` relies on this, so another line here would have to change that number as well.
    out << "PayPalUsername: " << s.PayPalUsername << "\n"
        << "cert_id: " << s.CertId << "\n"
        << "Location: " << s.Location << "\n"
        << "shipping: " << (s.Shipping ? "yes" : "no") << "\n"
        << "Currency: " << s.Currency << "\n"
        << "ReturnUrl: " << s.ReturnUrl << "\n"
        << "CancelUrl: " << s.CancelUrl << "\n"
        << "products: " << job.ProductCount() << "\n";
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& p = job.GetProduct(i);
        // Tabs separate the three fields, so names and ids may contain blanks without upsetting a
        // reader that splits on tabs.
        out << p.GetName() << '\t' << p.GetId() << '\t' << AmountToText(p.GetAmount()) << '\n';
    }
    // A setting left empty reads back as "0", as the window shows it after
    // a load; said once, beside the output, which stays as parsed.
    for (const std::string* value :
        { &s.PayPalUsername, &s.CertId, &s.Location, &s.Currency, &s.ReturnUrl, &s.CancelUrl }) {
        // Shipping is not in the list because it is a yes or no and has no empty form. The break
        // keeps the remark to one line, however many settings are "0".
        if (*value == "0") {
            output.Err << "0: empty in the job file\n";
            break;
        }
    }
    return ExitDone;
}

} // namespace

const TJobCommand ShowCommand { "show", "JOB.vjb", "Print the job's settings and its products",
    "Prints the seven settings, one a line (\"Name: value\"), then \"products: N\",\n"
    "then one line per product: its name, id and amount separated by tabs, the\n"
    "amount in the job's own text (\"19.95\"). So `tail -n +9` gives the products\n"
    "and `grep` finds one. A setting left empty in the job file shows as 0, as\n"
    "the window shows it after a load, and standard error says so once.\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb  the job file\n",
    RunShow };

} // namespace dodediz::jobcli
