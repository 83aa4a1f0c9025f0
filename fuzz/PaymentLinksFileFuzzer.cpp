// Reads any bytes as a links file. Reading either gives rows or fails with
// the program's own error naming the file and a line; rows that read are
// written out and read back as the same rows, and writing those gives the
// same bytes again; an address a page would use has PayPal's own form.

#include "FuzzSupport.h"

#include "base/EDodedizError.h"
#include "job/PaymentLinksFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace dodediz;
using namespace dodediz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<TPaymentLinkRow> rows;
    try {
        rows = ReadPaymentLinks(bytes, "payment-links.csv");
    } catch (const EDodedizError& error) {
        FUZZ_CHECK(error.Message().rfind("payment-links.csv:", 0) == 0, "the error names the file", error.Message());
        return 0;
    }
    const std::string text = PaymentLinksText(rows);
    const std::vector<TPaymentLinkRow> again = ReadPaymentLinks(text, "payment-links.csv");
    FUZZ_CHECK(again == rows, "rows read back as written", Visible(text));
    FUZZ_CHECK(PaymentLinksText(again) == text, "writing again gives the same bytes", Visible(text));
    for (const TPaymentLinkRow& row : rows) {
        if (!IsUsableLinkAddress(row.PaymentLink))
            continue;
        const std::string_view link = row.PaymentLink;
        FUZZ_CHECK(link.rfind("https://www.paypal.com/ncp/payment/", 0) == 0
                || link.rfind("https://www.sandbox.paypal.com/ncp/payment/", 0) == 0,
            "a usable link is PayPal's", Visible(link));
        FUZZ_CHECK(link.find_first_of("\"'<> \\@?#%") == std::string_view::npos, "a usable link holds no markup",
            Visible(link));
    }
    return 0;
}
