// dodediz: makes one encrypted PayPal "Buy Now" page.
//
//   dodediz [--escapes] SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE
//   dodediz --help | --version
//
// Each line of the window's Run.bat calls this once per product.

#include "TButtonTool.h"

#include "DodedizVersion.h"
#include "platform/DescriptorWrite.h"
#include "platform/ProcessHardening.h"
#include "platform/ProgramArguments.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/BatchOutput.h"
#else
#include <unistd.h>
#endif

namespace {

const char* const Help = "Usage: dodediz [--escapes] SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE\n"
                         "       dodediz --help | --version\n"
                         "\n"
                         "Makes one encrypted PayPal \"Buy Now\" page: signs the button variables with\n"
                         "the seller's key, encrypts them for PayPal and writes PAGE, a small HTML page\n"
                         "with one button. Each line of the window's Run.bat calls it for one product.\n"
                         "\n"
                         "Arguments:\n"
                         "  SELLER_CERT  the seller's public certificate, PEM (my-pubcert.pem)\n"
                         "  SELLER_KEY   the seller's private key, PEM (my-prvkey.pem)\n"
                         "  PAYPAL_CERT  PayPal's public certificate, PEM (paypal_cert_pem.txt)\n"
                         "  VARIABLES    the button variables, name=value pairs joined by commas, such as\n"
                         "               \"business=me@example.com,item_name=Mug,amount=8.5,cert_id=ABC1\";\n"
                         "               business and cert_id are required; the window's fixed form of the\n"
                         "               thirteen variables is read by its names, so values keep\n"
                         "               their commas (see man dodediz)\n"
                         "  PAGE         the page to write, such as Mug.htm\n"
                         "\n"
                         "Options:\n"
                         "  --escapes    before the arguments: each \"{U+XXXX}\" in them stands for the\n"
                         "               character of that code point, in four to six hexadecimal digits\n"
                         "               (\"{U+007B}\" for \"{\"), and every \"{\" must begin such an escape.\n"
                         "               The window's Run.bat on Windows writes so the characters that\n"
                         "               the console's code page lacks\n"
                         "\n"
                         "Environment:\n"
                         "  DODEDIZ_KEY_PASSPHRASE  the passphrase of an encrypted SELLER_KEY\n"
                         "  DODEDIZ_SANDBOX         1: the page posts to PayPal's sandbox site instead\n"
                         "                          of the live one\n"
                         "  DODEDIZ_PAGES           links: the page carries the product's Payment Link\n"
                         "                          from payment-links.csv alone, and no key file is read\n"
                         "  DODEDIZ_BATCH_OUTPUT    (Windows) the file of the window's run, in the user's\n"
                         "                          temporary folder, where the tool adds what it says of\n"
                         "                          the line, for Run.log\n"
                         "\n"
                         "When the working folder has payment-links.csv (dodediz-job links), a page\n"
                         "whose product has a link there that sells exactly what the line sells carries\n"
                         "a \"Pay with PayPal\" link above the Buy Now button.\n"
                         "\n"
                         "Exit status:\n"
                         "  0  the page was written\n"
                         "  1  no page was made: the reason is on standard error, and a page of that\n"
                         "     name from an earlier run is removed if this run could have replaced\n"
                         "     it; a PAGE that is one of the input files is refused and kept\n"
                         "  2  wrong usage\n";

// The answer to --help or --version; a failed write (a full disk) fails.
int PrintOut(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) == EOF)
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The key's passphrase comes in the environment: no core dump takes it.
    dodediz::HardenProcess({ dodediz::KeyPassphraseVariable });
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return PrintOut(Help);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return PrintOut(std::string("dodediz ") + dodediz::ProgramVersion + "\n");

    dodediz::encrypt::TButtonTool tool;
    std::string messages;
#ifdef _WIN32
    // The window reads what the line said from the run's file: cmd.exe's
    // console window, where the error output goes, closes with the batch.
    const auto output = dodediz::TBatchOutputWriter::FromEnvironment();
    if (output)
        output->LineBegins();
#endif
    int exitCode = tool.Run(dodediz::ProgramArguments(argc, argv), messages);
#ifdef _WIN32
    if (output)
        output->LineEnds(messages);
#endif
    // The exit code says whether the page was made; when even the error
    // output cannot be written there is nowhere left to say more.
    (void)dodediz::WriteFully(STDERR_FILENO, messages);
    return exitCode;
}
