#include "TButtonTool.h"

#include "ButtonEncryption.h"
#include "ButtonPage.h"
#include "ButtonVariables.h"
#include "PageFile.h"

#include "base/EDodedizError.h"
#include "base/PrintableText.h"

#include <cstdlib>
#include <cstring>
#include <exception>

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

} // namespace

TButtonTool::TButtonTool()
{
    // The configuration file and the error texts are never needed; said
    // before anything (even decoding a name) starts the library with them.
    OPENSSL_init_crypto(
        OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT, nullptr);
}

int TButtonTool::Run(const std::vector<std::string>& args, std::string& messages) noexcept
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
        const std::vector<std::string> inputs { args[1], args[2], args[3] };
        // Writing the page would destroy what the line reads: nothing is
        // done at all.
        if (auto input = InputFileAtPage(page, inputs)) {
            AddLine(messages, "",
                "The page \"" + page + "\" is the input file \"" + *input + "\": no page is made and the file is kept");
            return ExitFailed;
        }
        try {
            auto variables = SplitButtonVariables(args[4]);
            CheckRequiredVariables(variables);
            AddCharsetVariable(variables);

            TButtonPageContent content;
            content.Sandbox = SandboxWanted(messages);
            if (const std::string_view* itemName = FindButtonVariable(variables, "item_name"))
                content.ItemName = *itemName;
            const char* passphrase = std::getenv("DODEDIZ_KEY_PASSPHRASE");
            const TMemoryBuffer encrypted = EncryptButtonData(
                ButtonData(variables), { args[1], args[2], args[3] }, passphrase,
                [&messages](const std::string& text) { AddLine(messages, "warning: ", text); }, FKeys);
            content.Encrypted = std::string_view(encrypted->data, encrypted->length);

            // Written piece by piece: the page around a huge value is never
            // held whole.
            WritePageFile(page, [&content](const TPagePieceWriter& write) { WriteButtonPage(content, write); });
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

} // namespace dodediz::encrypt
