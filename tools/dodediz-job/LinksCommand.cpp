// dodediz-job links: a PayPal Payment Link for every product of the job,
// kept in step with it.

#include "JobCommand.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"
#include "TProgressBar.h"

#include "base/EDodedizError.h"
#include "job/TProject.h"
#include "links/TLinkSync.h"
#include "links/TPayPalCredentials.h"
#include "links/TPayPalRestApi.h"
#include "platform/DescriptorWrite.h"

#include <charconv>
#include <cstdlib>
#include <ostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace dodediz::jobcli {

namespace {

// The sync's lines on standard error, its progress as a bar there.
class TLinksReport : public ILinkSyncReport {
public:
    TLinksReport(std::ostream& err, TProgressBar& bar)
        : FErr(err)
        , FBar(bar)
    {
    }
    void Line(const std::string& text) override
    {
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

// The secret and the token live in this process only: no core dump, no
// debugger of another user's, takes them.
void KeepSecretsInProcess()
{
#ifdef _WIN32
    // No crash dialog, and with it no offer to send a dump of the process.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#else
    const rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

int Connections()
{
    const char* text = std::getenv("DODEDIZ_PAYPAL_CONNECTIONS");
    int wanted = 0;
    if (text) {
        const std::string_view value(text);
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), wanted);
        if (error != std::errc() || end != value.data() + value.size())
            wanted = 0;
    }
    return wanted >= 1 && wanted <= 64 ? wanted : THttpOptions().Connections;
}

int RunLinks(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, { "--prune", "--dry-run" }, { "--folder" });
    const std::string& jobFile = parsed.Names(1, 1)[0];
    TProject job;
    TJobFileWindow jobWindow;
    LoadJobWithProducts(jobFile, job, jobWindow);
    const std::string folder = parsed.Value("--folder").value_or("");
    if (!folder.empty())
        RequireFolder(folder);

    KeepSecretsInProcess();
    TPayPalApiOptions apiOptions;
    apiOptions.BaseUrl = TPayPalRestApi::BaseUrlFromEnvironment();
    apiOptions.Http.Connections = Connections();
    TPayPalCredentials credentials = TPayPalCredentials::Load();
    TLinkSyncOptions options;
    options.Folder = folder;
    options.Prune = parsed.Has("--prune");
    options.DryRun = parsed.Has("--dry-run");
    options.Account = credentials.ClientId;
    TPayPalRestApi api(std::move(credentials), apiOptions);

    TProgressBar bar(output.Err, IsTerminal(STDERR_FILENO), "call");
    TLinksReport report(output.Err, bar);
    const TLinkSyncResult result = TLinkSync(job, api, report, options).Run();
    output.Out << (options.DryRun ? "dry run, nothing sent: would have " : "") << result.Summary() << "\n";
    return result.Failed ? ExitFailed : ExitDone;
}

} // namespace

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
    "Environment:\n"
    "  DODEDIZ_PAYPAL_CLIENT_ID, DODEDIZ_PAYPAL_CLIENT_SECRET\n"
    "                the REST app's credentials; without them, the lines\n"
    "                client_id=... and client_secret=... of\n"
    "                $XDG_CONFIG_HOME/dodediz/paypal-credentials (default\n"
    "                ~/.config/dodediz/), a file only you may read (chmod 600)\n"
    "  DODEDIZ_SANDBOX=1       PayPal's sandbox (https://api-m.sandbox.paypal.com)\n"
    "                          instead of the live API\n"
    "  DODEDIZ_PAYPAL_API_URL  another https:// address for the API\n"
    "  DODEDIZ_PAYPAL_CONNECTIONS  calls under way at once (default 12)\n"
    "  SSL_CERT_FILE           the certificates to trust instead of the system's\n",
    RunLinks };

} // namespace dodediz::jobcli
