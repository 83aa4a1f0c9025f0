// dodediz: makes one encrypted PayPal "Buy Now" page.
//
//   dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE
//
// Each line of the window's Run.bat calls this once per product.

#include "ButtonEncryption.h"
#include "ButtonPage.h"
#include "ButtonVariables.h"
#include "PageFile.h"

#include "job/EDodedizError.h"
#include "platform/FileAccess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace dodediz;
using namespace dodediz::encrypt;

namespace {

void PrintLine(const char* prefix, const std::string& text)
{
    std::fprintf(stderr, "dodediz: %s%s\n", prefix, text.c_str());
}

bool SandboxWanted()
{
    const char* sandbox = std::getenv("DODEDIZ_SANDBOX");
    if (!sandbox || !*sandbox)
        return false;
    if (std::strcmp(sandbox, "1") == 0)
        return true;
    PrintLine("warning: ", "DODEDIZ_SANDBOX is set but not to 1: the page posts to the live PayPal site");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fputs("usage: dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE\n", stderr);
        return 2;
    }
    const std::string page = argv[5];
    try {
        auto variables = SplitButtonVariables(argv[4]);
        CheckRequiredVariables(variables);
        AddCharsetVariable(variables);

        TButtonPageContent content;
        content.Sandbox = SandboxWanted();
        if (const std::string* itemName = FindButtonVariable(variables, "item_name"))
            content.ItemName = *itemName;
        const char* passphrase = std::getenv("DODEDIZ_KEY_PASSPHRASE");
        content.Encrypted = EncryptButtonData(ButtonData(variables), { argv[1], argv[2], argv[3] }, passphrase,
            [](const std::string& text) { PrintLine("warning: ", text); });

        WritePageFile(page, BuildButtonPage(content));
    } catch (const EDodedizError& error) {
        PrintLine("", error.what());
        // A page left from an earlier run would pass for this product's
        // new page; without it the window reports the page as missing.
        RemoveRegularFile(page);
        return 1;
    } catch (const std::exception& error) {
        PrintLine("", error.what());
        RemoveRegularFile(page);
        return 1;
    }
    return 0;
}
