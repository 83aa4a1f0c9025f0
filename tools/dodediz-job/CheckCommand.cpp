// dodediz-job check: the working folder's key files as the encryption tool
// reads them.

#include "JobCommand.h"
#include "TCommandArgs.h"

#include "ButtonEncryption.h"
#include "TButtonTool.h"
#include "TKeyFileCache.h"

#include "base/EDodedizError.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/stat.h>

namespace dodediz::jobcli {

namespace {

using encrypt::TButtonKeyFiles;
using encrypt::TKeyFileCache;

// The files Run.bat names, in the working folder.
constexpr const char* SellerCertName = "my-pubcert.pem";
constexpr const char* SellerKeyName = "my-prvkey.pem";
constexpr const char* PayPalCertName = "paypal_cert_pem.txt";

// The value `read` gives, or nothing and the reason as one problem.
template<class T> std::optional<T> Checked(std::vector<std::string>& problems, const std::function<T()>& read)
{
    try {
        return read();
    } catch (const EDodedizError& error) {
        problems.push_back(error.Message());
        return std::nullopt;
    }
}

std::vector<std::string> Problems(const std::string& folder)
{
    std::vector<std::string> problems;
    const auto warn = [&problems](const std::string& text) { problems.push_back(text); };
    const auto in = [&folder](const char* name) { return folder.empty() ? std::string(name) : folder + "/" + name; };
    const TButtonKeyFiles files { in(SellerCertName), in(SellerKeyName), in(PayPalCertName) };

    // The tool starts the crypto library so, and reads the files with the
    // same cache and passphrase.
    const encrypt::TButtonTool libraryStart;
    TKeyFileCache cache;
    const char* passphrase = std::getenv("DODEDIZ_KEY_PASSPHRASE");
    const auto seller
        = Checked<TKeyFileCache::TCertificate>(problems, [&] { return cache.Certificate(files.SellerCert); });
    const auto key
        = Checked<TKeyFileCache::TPrivateKey>(problems, [&] { return cache.PrivateKey(files.SellerKey, passphrase); });
    const auto paypal
        = Checked<TKeyFileCache::TCertificate>(problems, [&] { return cache.Certificate(files.PayPalCert); });

    if (key)
        encrypt::CheckKeyExposure(key->Stamp, files.SellerKey, warn);
    if (seller)
        encrypt::CheckValidity(seller->Cert.get(), files.SellerCert, warn);
    if (paypal) {
        encrypt::CheckValidity(paypal->Cert.get(), files.PayPalCert, warn);
        Checked<bool>(problems, [&] {
            encrypt::CheckRecipientCertificate(paypal->Cert.get(), files.PayPalCert);
            return true;
        });
    }
    if (seller && key) {
        // A key of another certificate, then a damaged key, which only a
        // signature shows.
        Checked<bool>(problems, [&] {
            encrypt::CheckKeyMatchesCertificate(seller->Cert.get(), key->Key.get(), files);
            encrypt::SignButtonData("check", seller->Cert.get(), key->Key.get(), files.SellerKey);
            return true;
        });
    }
    return problems;
}

int RunCheck(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, {});
    const std::vector<std::string>& names = parsed.Names(0, 1);
    const std::string folder = names.empty() ? std::string() : names[0];
    if (!folder.empty()) {
        struct stat status { };
        if (folder.find('\0') != std::string::npos || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            throw EDodedizError::Format("\"%s\" is not a folder", folder);
    }
    const std::vector<std::string> problems = Problems(folder);
    for (const std::string& problem : problems)
        output.Out << problem << "\n";
    if (!problems.empty())
        return ExitFailed;
    output.Out << "ready\n";
    return ExitDone;
}

} // namespace

const TJobCommand CheckCommand { "check", "[DIR]", "Check the key files of a working folder",
    "Reads the three files that every line of Run.bat hands the encryption tool,\n"
    "from DIR (default: the current folder), as the tool reads them:\n"
    "  my-pubcert.pem       your certificate\n"
    "  my-prvkey.pem        your private key, readable by you only (chmod 600)\n"
    "  paypal_cert_pem.txt  PayPal's certificate\n"
    "Each must be a regular file holding a certificate or key (a FIFO or device\n"
    "is refused, never waited for); the key must be the one of your certificate\n"
    "and must make signatures it verifies; both certificates must be within their\n"
    "dates, and PayPal's must hold an RSA key. Prints one line per problem and\n"
    "exits 1, or prints \"ready\".\n"
    "\n"
    "Arguments:\n"
    "  DIR  the working folder\n"
    "\n"
    "Environment:\n"
    "  DODEDIZ_KEY_PASSPHRASE  the passphrase of an encrypted key\n",
    RunCheck };

} // namespace dodediz::jobcli
