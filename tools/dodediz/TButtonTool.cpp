#include "TButtonTool.h"

#include "ButtonEncryption.h"
#include "ButtonPage.h"
#include "ButtonVariables.h"
#include "PageFile.h"
#include "TPaymentLinksCache.h"

#include "base/EDodedizError.h"
#include "base/PrintableText.h"
#include "platform/BatchEscapes.h"
#include "platform/FileAccess.h"
#include "platform/FileNames.h"
#include "platform/ProcessHardening.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include <openssl/crypto.h>

namespace dodediz::encrypt {

namespace {

// One line of the tool's error output. Names in it come from the command
// line, so control bytes are shown as \xHH and the line stays one line.
void AddLine(std::string& messages, const char* prefix, const std::string& text)
{
    messages.append("dodediz: ").append(prefix).append(PrintableText(text)).push_back('\n');
}

bool SandboxWanted(std::string& messages)
{
    const char* sandbox = std::getenv("DODEDIZ_SANDBOX");
    if (!sandbox || !*sandbox)
        return false;
    if (std::strcmp(sandbox, "1") == 0)
        return true;
    AddLine(messages, "warning: ", "DODEDIZ_SANDBOX is set but not to 1: the page posts to the live PayPal site");
    return false;
}

// DODEDIZ_PAGES=links: pages with the Payment Link alone.
bool LinksAlone(std::string& messages)
{
    const char* pages = std::getenv("DODEDIZ_PAGES");
    if (!pages || !*pages)
        return false;
    if (std::strcmp(pages, "links") == 0)
        return true;
    AddLine(messages, "warning: ", "DODEDIZ_PAGES is set but not to links: the page carries the Buy Now button");
    return false;
}

#ifdef _WIN32
// The window started from the Start menu works in the profile folder, which
// holds no key files: the first mistake a seller meets. A line whose key
// files cannot all be opened names each of them, and the folder they were
// looked for in, in its one error.
void CheckKeyFilesOpen(const std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, std::string>> failed; // name, reason
    bool bare = true;
    for (const std::string& name : names) {
        try {
            (void)ReadFileRange(name, 0, 0);
        } catch (const EFileError& error) {
            failed.emplace_back(name, error.Reason());
            bare = bare && name.find_first_of(PathSeparators) == std::string::npos;
        }
    }
    if (failed.empty())
        return;
    std::string folder;
    if (bare) {
        const std::u8string current = std::filesystem::current_path().u8string();
        folder = " in " + std::string(current.begin(), current.end());
    }
    if (failed.size() == 1)
        throw EDodedizError("Unable to open file \"" + failed[0].first + "\"" + folder + ": " + failed[0].second);
    std::string message = "Unable to open the key files ";
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (i > 0)
            message += i + 1 == failed.size() ? " and " : ", ";
        message += "\"" + failed[i].first + "\" (" + failed[i].second + ")";
    }
    throw EDodedizError(message + folder);
}
#endif

std::string_view Variable(const std::vector<TButtonVariable>& variables, std::string_view name)
{
    const std::string_view* value = FindButtonVariable(variables, name);
    return value ? *value : std::string_view();
}

} // namespace

TButtonTool::TButtonTool()
    : FLinks(std::make_unique<TPaymentLinksCache>())
{
    // The configuration file and the error texts are never needed; said
    // before anything (even decoding a name) starts the library with them.
    OPENSSL_init_crypto(
        OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT, nullptr);
}

TButtonTool::~TButtonTool() = default;

int TButtonTool::Run(const std::vector<std::string>& args, std::string& messages) noexcept
{
    if (args.size() != 7 || args[1] != EscapesOption)
        return RunLine(args, messages);
    try {
        // The line carries the characters the command interpreter could
        // not read as escapes: each argument as it was meant.
        std::vector<std::string> meant { args[0] };
        for (std::size_t i = 2; i < args.size(); ++i) {
            TUnescaped argument = UnescapeArgument(args[i]);
            if (!argument.Bad.empty()) {
                AddLine(messages, "",
                    "\"" + argument.Bad + "\" in the line is no character's escape ({U+XXXX}): no page is made");
                return ExitFailed;
            }
            meant.push_back(std::move(argument.Text));
        }
        return RunLine(meant, messages);
    } catch (...) {
        // Out of memory: the exit code still tells.
    }
    return ExitFailed;
}

int TButtonTool::RunLine(const std::vector<std::string>& args, std::string& messages) noexcept
{
    if (args.size() != 6) {
        try {
            messages.append("usage: dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE\n");
        } catch (...) {
        }
        return ExitUsage;
    }
    const std::string& page = args[5];
    try {
        std::vector<std::string> inputs { args[1], args[2], args[3] };
        // The links the pages read are never overwritten by one either.
        if (HasPaymentLinksFile(""))
            inputs.emplace_back(PaymentLinksFileName);
        // Writing the page would destroy what the line reads: nothing is
        // done at all.
        if (auto input = InputFileAtPage(page, inputs)) {
            AddLine(messages, "",
                "The page \"" + page + "\" is the input file \"" + *input + "\": no page is made and the file is kept");
            return ExitFailed;
        }
        try {
            MakePage(args, messages);
            return 0;
        } catch (const std::exception& error) {
            AddLine(messages, "", error.what());
        }
        // A page left from an earlier run would pass for this product's
        // new page; without it the window reports the page as missing.
        RemoveOldPage(page, inputs);
    } catch (...) {
        // Out of memory while reporting: the exit code still tells.
    }
    return ExitFailed;
}

void TButtonTool::MakePage(const std::vector<std::string>& args, std::string& messages)
{
    const std::string& page = args[5];
    auto variables = SplitButtonVariables(args[4]);
    const bool linksAlone = LinksAlone(messages);
    TButtonPageContent content;
    content.ItemName = Variable(variables, "item_name");

    // The product's Payment Link, when the folder keeps links.
    const std::shared_ptr<const TPaymentLinksCache::TLinks> links = FLinks->Current();
    const TPaymentLinkRow* link = nullptr;
    if (links && !links->Error.empty() && !linksAlone)
        AddLine(messages, "warning: ", links->Error + ": the page carries no Pay with PayPal link");
    if (links && links->Error.empty()) {
        link = TPaymentLinksCache::Find(*links, Variable(variables, "item_number"), content.ItemName,
            Variable(variables, "amount"), Variable(variables, "currency_code"));
    }
    if (link)
        content.PaymentLink = link->PaymentLink;
    if (linksAlone) {
        if (!links)
            throw EDodedizError(std::string("DODEDIZ_PAGES=links, but the folder has no ") + PaymentLinksFileName
                + ": run dodediz-job links");
        if (!links->Error.empty())
            throw EDodedizError(links->Error);
        if (!link)
            throw EDodedizError("No Payment Link in " + std::string(PaymentLinksFileName) + " sells \""
                + std::string(content.ItemName) + "\" (" + std::string(Variable(variables, "item_number")) + ", "
                + std::string(Variable(variables, "amount")) + " " + std::string(Variable(variables, "currency_code"))
                + ") as this line does: run dodediz-job links");
        WritePageFile(page, [&content](const TPagePieceWriter& write) { WriteButtonPage(content, write); });
        return;
    }

    CheckRequiredVariables(variables);
    AddCharsetVariable(variables);
    content.Sandbox = SandboxWanted(messages);
#ifdef _WIN32
    CheckKeyFilesOpen({ args[1], args[2], args[3] });
#endif
    // Held by the process: the interpreter took it out of its environment.
    const std::optional<std::string> passphrase = SecretVariable(KeyPassphraseVariable);
    const TMemoryBuffer encrypted = EncryptButtonData(
        ButtonData(variables), { args[1], args[2], args[3] }, passphrase ? passphrase->c_str() : nullptr,
        [&messages](const std::string& text) { AddLine(messages, "warning: ", text); }, FKeys);
    content.Encrypted = std::string_view(encrypted->data, encrypted->length);
    // Written piece by piece: the page around a huge value is never held
    // whole.
    WritePageFile(page, [&content](const TPagePieceWriter& write) { WriteButtonPage(content, write); });
}

} // namespace dodediz::encrypt
