// dodediz-job links: a PayPal Payment Link for every product of the job,
// kept in step with it.

#include "JobCommand.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"
#include "TProgressBar.h"

#include "PayPalAccess.h"
#include "SecretInput.h"
#include "base/EDodedizError.h"
#include "job/TProject.h"

#include "links/ISecretStore.h"
#include "links/TLinkSync.h"
#include "links/TPayPalCredentials.h"
#include "links/TPayPalRestApi.h"
#include "platform/DescriptorWrite.h"

#include <memory>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace dodediz::jobcli {

namespace {

// The sync's lines on standard error, its progress as a bar there.
class TLinksReport : public ILinkSyncReport {
public:
    // Holds references to the stream and the bar, so both must outlive the report; RunLinks
    // declares the bar first and the report after it.
    TLinksReport(std::ostream& err, TProgressBar& bar)
        : FErr(err)
        , FBar(bar)
    {
    }
    void Line(const std::string& text) override
    {
        // The bar is ended before the text is written, so that a message never lands on the line
        // where the bar is being drawn.
        FBar.End();
        FErr << text << "\n";
    }
    void BeginProgress(int total) override { FBar.Begin(total); }
    void ShowProgress(int done) override { FBar.Show(done); }
    void EndProgress() override { FBar.End(); }

private:
    std::ostream& FErr;
    TProgressBar& FBar;
};

// Works in a fixed order: arguments, job, folder, environment, credentials, then the sync itself.
// Each step can stop the command by throwing, so the cheap local checks run before a secret store
// is opened and before PayPal is called.
int RunLinks(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, { "--prune", "--dry-run" }, { "--folder" });
    // Names(1, 1) throws unless there is exactly one name, which makes the [0] valid. The
    // reference points into `parsed`, which therefore has to stay alive as long as `jobFile` is
    // used.
    const std::string& jobFile = parsed.Names(1, 1)[0];
    TProject job;
    TJobFileWindow jobWindow;
    LoadJobWithProducts(jobFile, job, jobWindow);
    // A job that can have no links is refused before anything is asked.
    TLinkPlan::CheckJob(job);
    // A missing --folder and an empty one both become "", which stands for the current folder and
    // skips the folder check.
    const std::string folder = parsed.Value("--folder").value_or("");
    if (!folder.empty())
        RequireFolder(folder);

    // Settled before anything else about PayPal, because the choice of credentials and the API's
    // options must both follow the same environment.
    const TPayPalEnvironment environment = PayPalEnvironmentOf(folder);
    // The variables come first: with them no store is asked at all.
    std::unique_ptr<ISecretStore> store;
    // When the variables supply the credentials, `store` stays null and Load receives a null
    // pointer. Otherwise the store may show an unlock prompt only if standard input is a terminal,
    // so a script is not left waiting for an answer.
    if (!TPayPalCredentials::InEnvironment())
        store = CommandLineSecretStore(InputIsTerminal());
    // The store is lent as a plain pointer; the unique_ptr here keeps the ownership.
    TPayPalCredentials credentials = TPayPalCredentials::Load(environment, store.get());
    output.Err << "PayPal's " << EnvironmentName(environment) << " site, with the REST app from " << credentials.Source
               << "\n";
    TLinkSyncOptions options;
    options.Folder = folder;
    options.Prune = parsed.Has("--prune");
    options.DryRun = parsed.Has("--dry-run");
    // The client id is copied here because `credentials` is moved into the API object on the next
    // statement. Reading it, or Source above, after that move would give an unspecified string.
    options.Account = credentials.ClientId;
    TPayPalRestApi api(std::move(credentials), TPayPalRestApi::OptionsFor(environment));

    // The bar goes to standard error and is told whether that is a terminal, which leaves standard
    // output with nothing but the summary.
    TProgressBar bar(output.Err, IsTerminal(STDERR_FILENO), "call");
    TLinksReport report(output.Err, bar);
    // The sync object is a temporary that lives until the end of this statement; only its result
    // is kept. Messages and progress reach the user through `report` while Run is working.
    const TLinkSyncResult result = TLinkSync(job, api, report, options).Run();
    // The summary is printed before the exit status is chosen, so it appears for a run with
    // failures too. A dry run puts its prefix in front: "dry run, nothing sent: would have made 3,
    // changed 1, ...".
    output.Out << (options.DryRun ? "dry run, nothing sent: would have " : "") << result.Summary() << "\n";
    return result.Failed ? ExitFailed : ExitDone;
}

} // namespace

// The command's entry: its name, argument line, one-line summary, full help and the function to
// run. The options named in the texts are parsed in RunLinks, so a new option has to be added in
// both places.
const TJobCommand LinksCommand { "links", "JOB.vjb [--folder DIR] [--prune] [--dry-run]",
    "Keep a PayPal Payment Link for every product of the job",
    "Makes a PayPal Payment Link (a checkout page at PayPal, priced there) for\n"
    "each product of the job that has none, changes the links whose product's\n"
    "name, amount, the job's currency, return address or shipping changed, and\n"
    "leaves the others alone. A link belongs to the product whose Id it carries\n"
    "as its product_id; two products of one Id are refused before any call. A\n"
    "product PayPal would refuse (an amount its currency cannot carry, zero or\n"
    "below, a name over 127 bytes) is named and skipped, and the exit status is\n"
    "then 1. Links this program made for products no longer in the job are\n"
    "listed, or deleted with --prune.\n"
    "\n"
    "DIR/payment-links.csv keeps each product's link (id, name, amount,\n"
    "currency, PayPal's resource id, the link's address, its status), written\n"
    "whole; the pages the encryption tool makes in DIR then carry a \"Pay with\n"
    "PayPal\" link button above the Buy Now button. The account's own list is\n"
    "read at every run, so a lost or edited file is made right again.\n"
    "\n"
    "The last line on standard output counts what was done: \"made 3, changed 1,\n"
    "unchanged 996, deleted 0\". On a terminal, standard error shows a bar of the\n"
    "calls done.\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb       the job file\n"
    "  --folder DIR  the folder of payment-links.csv (default: the current one)\n"
    "  --prune       delete the links of products no longer in the job\n"
    "  --dry-run     say what would be made, changed and deleted; send nothing\n"
    "                that changes the account\n"
    "\n"
    "Which PayPal: the sandbox when DODEDIZ_SANDBOX=1 or when DIR's\n"
    "paypal_cert_pem.txt is PayPal's sandbox certificate, the live site\n"
    "otherwise, as for the pages. The REST app's client id and secret are, in\n"
    "this order: DODEDIZ_PAYPAL_CLIENT_ID and DODEDIZ_PAYPAL_CLIENT_SECRET; the\n"
    "entry that \"dodediz-job login\" keeps in the system's secret store; the\n"
    "credentials file (see login). Standard error names the one used.\n"
    "\n"
    "Environment:\n"
    "  DODEDIZ_PAYPAL_CLIENT_ID, DODEDIZ_PAYPAL_CLIENT_SECRET\n"
    "                the REST app's credentials, before any stored ones\n"
    "  DODEDIZ_SANDBOX=1       PayPal's sandbox (https://api-m.sandbox.paypal.com)\n"
    "                          instead of the live API\n"
    "  DODEDIZ_PAYPAL_API_URL  another https:// address for the API\n"
    "  DODEDIZ_PAYPAL_CONNECTIONS  calls under way at once (default 12)\n"
    "  SSL_CERT_FILE           the certificates to trust instead of the system's\n",
    RunLinks };

} // namespace dodediz::jobcli
