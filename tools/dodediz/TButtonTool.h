#pragma once

#include "TKeyFileCache.h"

#include <memory>

#include <string>
#include <vector>

namespace dodediz::encrypt {

class TPaymentLinksCache;

// The encryption tool's work for one command line:
//
//   dodediz [--escapes] SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE
//
// makes the encrypted Buy Now page PAGE, or, when it cannot, removes a page
// of that name left from an earlier run if it could have replaced it. A
// PAGE that is one of the three input files is refused before any work. The tool's main() runs it once;
// the batch interpreter runs it for many lines, on several threads at
// once, and keeps one object for the whole batch so that each key file is
// read and parsed once. DODEDIZ_SANDBOX and DODEDIZ_PAGES are read from
// the environment at every run, DODEDIZ_KEY_PASSPHRASE from what the process
// holds (SecretVariable: the interpreter takes it out of its environment).
//
// When the working folder has payment-links.csv, a page whose product has a
// link there that sells exactly what the line sells (its item_number,
// item_name, amount and currency_code) carries a "Pay with PayPal" link to
// it above the button. With DODEDIZ_PAGES=links the page carries the link
// alone, no key file is read, and a product without a link fails its line.
class TButtonTool {
public:
    static constexpr int ExitFailed = 1;
    static constexpr int ExitUsage = 2;

    TButtonTool();
    ~TButtonTool();
    TButtonTool(const TButtonTool&) = delete;
    TButtonTool& operator=(const TButtonTool&) = delete;

    // `args` as main() gets them, the program name first. The lines that
    // the tool prints on its error output ("dodediz: ...", each ending in
    // LF) are appended to `messages`. Returns the exit code. Never throws.
    // A line with the escapes option before the arguments (BatchEscapes.h)
    // is run as the line it stands for.
    int Run(const std::vector<std::string>& args, std::string& messages) noexcept;

private:
    // Run, for the arguments as they are.
    int RunLine(const std::vector<std::string>& args, std::string& messages) noexcept;
    // Makes the page; throws what the line reports.
    void MakePage(const std::vector<std::string>& args, std::string& messages);

    TKeyFileCache FKeys;
    std::unique_ptr<TPaymentLinksCache> FLinks;
};

} // namespace dodediz::encrypt
