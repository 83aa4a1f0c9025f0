// dodediz-job check: the working folder's key files as the encryption tool
// reads them.

#include "JobCommand.h"
#include "TCommandArgs.h"

#include "ButtonEncryption.h"
#include "TButtonTool.h"
#include "TKeyFileCache.h"

#include "TJobFileWindow.h"

#include "base/EDodedizError.h"
#include "generate/PayPalRules.h"
#include "job/TProject.h"
#include "platform/ProcessHardening.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>

namespace dodediz::jobcli {

namespace {

using encrypt::TButtonKeyFiles;
using encrypt::TKeyFileCache;

// The files Run.bat names, in the working folder.
constexpr const char* SellerCertName = "my-pubcert.pem";
constexpr const char* SellerKeyName = "my-prvkey.pem";
// Read as a certificate in the same way as the seller's, whatever its extension.
constexpr const char* PayPalCertName = "paypal_cert_pem.txt";

// The value `read` gives, or nothing and the reason as one problem.
template<class T> std::optional<T> Checked(std::vector<std::string>& problems, const std::function<T()>& read)
{
    // Only EDodedizError becomes a problem line; any other exception leaves the check altogether.
    // Because the error stops here, one bad file does not keep the next ones from being read.
    try {
        return read();
    } catch (const EDodedizError& error) {
        problems.push_back(error.Message());
        // The empty result tells the caller to skip the checks that need this value, so one
        // unreadable file is not reported again by each of them.
        return std::nullopt;
    }
}

// Reads the three files independently, then runs each further check only on what could be read.
// The list is in the order of the checks, and an empty list means that none of them found
// anything.
std::vector<std::string> Problems(const std::string& folder)
{
    std::vector<std::string> problems;
    // Warnings go into the same list as errors, so a warning alone also keeps RunCheck from
    // printing "ready".
    const auto warn = [&problems](const std::string& text) { problems.push_back(text); };
    // With the folder "shop" this gives "shop/my-pubcert.pem"; without a folder the bare name is
    // looked up in the current one.
    const auto in = [&folder](const char* name) { return folder.empty() ? std::string(name) : folder + "/" + name; };
    const TButtonKeyFiles files { in(SellerCertName), in(SellerKeyName), in(PayPalCertName) };

    // The tool starts the crypto library so, and reads the files with the
    // same cache and passphrase.
    const encrypt::TButtonTool libraryStart;
    // Declared after libraryStart and so destroyed before it: what the cache holds goes while the
    // library object still exists.
    TKeyFileCache cache;
    // Held by the process, which took it out of its environment.
    const std::optional<std::string> heldPassphrase = SecretVariable(KeyPassphraseVariable);
    // Points into heldPassphrase, which must stay alive and unchanged while the key is read. Null
    // means that no passphrase was given.
    const char* passphrase = heldPassphrase ? heldPassphrase->c_str() : nullptr;
    const auto seller
        = Checked<TKeyFileCache::TCertificate>(problems, [&] { return cache.Certificate(files.SellerCert); });
    // The type is spelled out because the compiler cannot deduce T from a lambda that is to become
    // a std::function.
    const auto key
        = Checked<TKeyFileCache::TPrivateKey>(problems, [&] { return cache.PrivateKey(files.SellerKey, passphrase); });
    const auto paypal
        = Checked<TKeyFileCache::TCertificate>(problems, [&] { return cache.Certificate(files.PayPalCert); });

    if (key)
        encrypt::CheckKeyExposure(key->Stamp, files.SellerKey, warn);
    if (seller)
        encrypt::CheckValidity(seller->Cert.get(), files.SellerCert, warn);
    if (paypal) {
        // This check reports through warn while the next one throws, so one certificate can give a
        // line from each.
        encrypt::CheckValidity(paypal->Cert.get(), files.PayPalCert, warn);
        // Used for its catch alone: the check reports by throwing, the true only gives the lambda
        // a value to return, and the result is dropped.
        Checked<bool>(problems, [&] {
            encrypt::CheckRecipientCertificate(paypal->Cert.get(), files.PayPalCert);
            return true;
        });
    }
    // Comparing needs both halves. When one is missing, its own problem is already in the list.
    if (seller && key) {
        // A key of another certificate, then a damaged key, which only a
        // signature shows.
        Checked<bool>(problems, [&] {
            // Throws when the two do not belong together, which skips the signature below, so this
            // block adds one problem at most.
            encrypt::CheckKeyMatchesCertificate(seller->Cert.get(), key->Key.get(), files);
            // The signature itself is thrown away; what matters is whether making it throws. The
            // text signed is arbitrary.
            encrypt::SignButtonData("check", seller->Cert.get(), key->Key.get(), files.SellerKey);
            return true;
        });
    }
    return problems;
}

// Gathers the problems of the folder and of the job into one list before printing, so a single run
// shows them together and one exit status covers both.
int RunCheck(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, {}, { "--job" });
    // The folder may be left out; the current folder is then checked.
    const std::vector<std::string>& names = parsed.Names(0, 1);
    const std::string folder = names.empty() ? std::string() : names[0];
    if (!folder.empty())
        RequireFolder(folder);
    std::vector<std::string> problems = Problems(folder);
    // The job against PayPal's button rules, with the folder's certificates.
    if (const auto jobFile = parsed.Value("--job")) {
        TProject job;
        TJobFileWindow window;
        LoadJob(*jobFile, job, window);
        // Rule warnings and rule errors are added alike, so a job with nothing but a warning exits
        // with 1 as well.
        for (const TRuleProblem& problem : CheckJobForPayPal(job, job.ProductCount(), TRuleContext::OfFolder(folder)))
            problems.push_back(problem.Line());
    }
    // The problems are the answer that was asked for, so they go to Out and not to Err.
    for (const std::string& problem : problems)
        output.Out << problem << "\n";
    if (!problems.empty())
        return ExitFailed;
    // Printed only when the list is empty, so a script can rely on this word or on the exit status
    // alike.
    output.Out << "ready\n";
    return ExitDone;
}

} // namespace

const TJobCommand CheckCommand { "check", "[DIR] [--job JOB.vjb]",
    "Check the key files of a working folder, and a job against PayPal's rules",
    "Reads the three files that every line of Run.bat hands the encryption tool,\n"
    "from DIR (default: the current folder), as the tool reads them:\n"
    "  my-pubcert.pem       your certificate\n"
    "  my-prvkey.pem        your private key, readable by you only (chmod 600)\n"
    "  paypal_cert_pem.txt  PayPal's certificate\n"
    "Each must be a regular file holding a certificate or key (a FIFO or device\n"
    "is refused, never waited for); the key must be the one of your certificate\n"
    "and must make signatures it verifies; both certificates must be within their\n"
    "dates, and PayPal's must hold an RSA key.\n"
    "\n"
    "With --job, the job's settings and products too, against PayPal's rules for\n"
    "a Buy Now button. Errors, where PayPal would refuse the page: an empty PayPal\n"
    "username or cert_id, a currency PayPal does not take, an amount of zero or\n"
    "below or with decimals its currency does not carry (none for JPY, HUF and\n"
    "TWD), an item name or id over 127 bytes, and PayPal's certificate of the\n"
    "other site than the pages post to (DODEDIZ_SANDBOX). Warnings: a username\n"
    "that is neither an e-mail address nor a merchant id, a location that is not\n"
    "one of PayPal's codes, a return or cancel address that is not https, and a\n"
    "certificate that expires within 30 days.\n"
    "\n"
    "Prints one line per problem and exits 1, or prints \"ready\".\n"
    "\n"
    "Arguments:\n"
    "  DIR          the working folder\n"
    "  --job JOB.vjb  the job to check too\n"
    "\n"
    "Environment:\n"
    "  DODEDIZ_KEY_PASSPHRASE  the passphrase of an encrypted key\n"
    "  DODEDIZ_SANDBOX=1       the pages post to PayPal's sandbox\n",
    RunCheck };

} // namespace dodediz::jobcli
