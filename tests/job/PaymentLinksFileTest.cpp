// The amounts PayPal takes, and the links file the sync writes and the
// pages read.

#include "TestSupport.h"

#include "job/AmountText.h"
#include "job/PayPalAmount.h"
#include "job/PaymentLinksFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace dodediz;
using dodediz::test::ErrorOf;
using dodediz::test::TScopedEnvironment;

TEST(PayPalAmountValue, WritesTheCurrencysDecimalsOrRefusesWhatItCannotCarry)
{
    struct Case {
        const char* amount; // as typed in the window
        const char* currency;
        const char* value; // nullptr: refused
    };
    const Case cases[] = {
        { "19.95", "USD", "19.95" },
        { "8.5", "EUR", "8.50" },
        { "12", "GBP", "12.00" },
        { "0.01", "CAD", "0.01" },
        { "0.1", "AUD", "0.10" },
        { "1500", "JPY", "1500" },
        { "1500", "jpy", "1500" },
        { "3000", "HUF", "3000" },
        { "19.95", "JPY", nullptr },
        { "19.95", "TWD", nullptr },
        { "19.999", "USD", nullptr },
        { "0.005", "USD", nullptr },
        { "0", "USD", nullptr },
        { "-5", "USD", nullptr },
        { "1E20", "USD", nullptr }, // its cents are no longer exact
        { "90071992547409.92", "USD", "90071992547409.92" },
    };
    for (const Case& c : cases) {
        const auto value = PayPalAmountValue(TextToAmount(c.amount), c.currency);
        const auto wanted = c.value ? std::optional<std::string>(c.value) : std::nullopt;
        EXPECT_EQ(value, wanted) << c.amount << " " << c.currency;
    }
    EXPECT_EQ(PayPalAmountValue(std::numeric_limits<double>::quiet_NaN(), "USD"), std::nullopt);
    EXPECT_EQ(PayPalAmountValue(std::numeric_limits<double>::infinity(), "USD"), std::nullopt);
}

TEST(PayPalAmountValue, EveryCentAmountTypedReadsBackExactly)
{
    // Each text of two decimals gives itself back, as PayPal must see it.
    for (int cents = 1; cents < 200000; cents += 7) {
        const std::string text
            = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
        ASSERT_EQ(PayPalAmountValue(TextToAmount(text), "USD"), text);
    }
}

namespace {

TPaymentLinkRow Row(std::string id, std::string name, std::string amount)
{
    return { std::move(id), std::move(name), std::move(amount), "USD", "PLB-1A2B",
        "https://www.paypal.com/ncp/payment/ABC", "ACTIVE", "" };
}

} // namespace

TEST(PaymentLinksFile, RowsReadBackAsWrittenWhateverTheyHold)
{
    std::vector<TPaymentLinkRow> rows {
        Row("M1", "Mug", "8.50"),
        Row("T,2", "Tee \"large\", blue\r\nsecond line", "19.95"),
        Row(" padded ", "", "1500"),
        { "GONE", "", "", "", "", "", DeletedLinkStatus, "3" },
    };
    rows[1].Attempt = "2";
    const std::string text = PaymentLinksText(rows);
    EXPECT_TRUE(text.starts_with("product_id,name,amount,currency,resource_id,payment_link,status,attempt\r\n"))
        << text;
    EXPECT_EQ(ReadPaymentLinks(text, "payment-links.csv"), rows);
    // Columns found by name, in any order and letter case, others ignored;
    // a file of an earlier version has no attempts.
    EXPECT_EQ(ReadPaymentLinks("Status,Payment_Link,note,Resource_ID,Currency,Amount,Name,Product_ID\n"
                               "ACTIVE,https://www.paypal.com/ncp/payment/ABC,hand-made,PLB-1A2B,USD,8.50,Mug,M1\n\n",
                  "links.csv"),
        std::vector<TPaymentLinkRow> { rows[0] });
}

TEST(PaymentLinksFile, AFileThatIsNotOneIsNamedWithItsLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        { "", "links.csv:1: no header line naming the links' columns" },
        { "name,id,amount\r\nMug,M1,8.5\r\n",
            "links.csv:1: the header does not name all of product_id, name, amount, currency, resource_id, "
            "payment_link and status" },
        { "product_id,name,amount,currency,resource_id,payment_link,status\r\nM1,Mug\r\n",
            "links.csv:2: the row has fewer fields than the header" },
        { "product_id,name,amount,currency,resource_id,payment_link,status\r\nM1,\"Mug,8.5\r\n",
            "links.csv:1: the text is not CSV (a quote out of place or not closed)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { ReadPaymentLinks(c.text, "links.csv"); }), c.error) << c.text;
}

TEST(PaymentLinksFile, APageUsesOnlyARowThatSellsExactlyWhatItsLineSells)
{
    struct Case {
        const char* name;
        TPaymentLinkRow row;
        bool used;
    };
    TPaymentLinkRow inactive = Row("M1", "Mug", "8.50");
    inactive.Status = "INACTIVE";
    TPaymentLinkRow euro = Row("M1", "Mug", "8.50");
    euro.Currency = "EUR";
    const auto linked = [](const char* address) {
        TPaymentLinkRow row = Row("M1", "Mug", "8.50");
        row.PaymentLink = address;
        return row;
    };
    const Case cases[] = {
        { "the same", Row("M1", "Mug", "8.50"), true },
        { "the amount written otherwise", Row("M1", "Mug", "8.5"), true },
        { "another price", Row("M1", "Mug", "9.00"), false },
        { "another name", Row("M1", "Mug XL", "8.50"), false },
        { "another id", Row("M2", "Mug", "8.50"), false },
        { "another currency", euro, false },
        { "an inactive link", inactive, false },
        { "no amount", Row("M1", "Mug", ""), false },
        { "a script", linked("javascript:alert(1)"), false },
        { "plain http", linked("http://www.paypal.com/ncp/payment/ABC"), false },
        { "a quote", linked("https://www.paypal.com/\"><script>"), false },
        { "an apostrophe", linked("https://www.paypal.com/a'b"), false },
        { "a blank", linked("https://www.paypal.com/a b"), false },
        { "no host", linked("https:///etc/passwd"), false },
        { "the sandbox's host", linked("https://www.sandbox.paypal.com/ncp/payment/F3YMU2ZGT49XX"), true },
    };
    for (const Case& c : cases) {
        const std::vector<TPaymentLinkRow> rows { c.row };
        EXPECT_EQ(MatchingLink(rows, "M1", "Mug", "8.5", "usd") != nullptr, c.used) << c.name;
    }
}

// Only PayPal's own form of a Payment Link reaches a page, or that form on
// the server DODEDIZ_PAYPAL_API_URL names: a row edited by hand never
// sends a buyer to another host.
TEST(PaymentLinksFile, OnlyPayPalsOwnFormOfALinkIsUsable)
{
    struct Case {
        const char* address;
        bool usable;
    };
    const Case cases[] = {
        { "https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX", true },
        { "https://www.sandbox.paypal.com/ncp/payment/abc123", true },
        { "https://www.paypal.com@pay-pal-checkout.example/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://user:pw@www.paypal.com/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://www.paypal.com.checkout.example/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://paypal.com/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://www.paypa1.com/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://WWW.PAYPAL.COM/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://www.paypal.com:8443/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://www.paypal.com:443/ncp/payment/F3YMU2ZGT49XX", false },
        { "http://www.paypal.com/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://www.paypal.com/ncp/payment/F3YMU%32ZGT49XX", false },
        { "https://www.paypal.com/%6Ecp/payment/F3YMU2ZGT49XX", false },
        { "https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX/", false },
        { "https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX/../../evil", false },
        { "https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX?next=https://evil.example", false },
        { "https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX#top", false },
        { "https://www.paypal.com/ncp/payment/PLB-1A2B", false },
        { "https://www.paypal.com/ncp/payment/", false },
        { "https://www.paypal.com/cgi-bin/webscr", false },
        { " https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX", false },
        { "https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX\"><script>", false },
        { "https://127.0.0.1:8443/ncp/payment/ABC", false },
        { "javascript:alert(1)", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUsableLinkAddress(c.address), c.usable) << c.address;

    // Another server named for the API: its own scheme, host and port too,
    // and nothing else of it.
    const TScopedEnvironment api { { { "DODEDIZ_PAYPAL_API_URL", "https://127.0.0.1:8443" } } };
    const Case other[] = {
        { "https://127.0.0.1:8443/ncp/payment/ABC", true },
        { "https://www.paypal.com/ncp/payment/ABC", true },
        { "https://127.0.0.1:8444/ncp/payment/ABC", false },
        { "https://127.0.0.1/ncp/payment/ABC", false },
        { "https://127.0.0.1:8443@evil.example/ncp/payment/ABC", false },
        { "https://127.0.0.1:8443/api/ncp/payment/ABC", false },
    };
    for (const Case& c : other)
        EXPECT_EQ(IsUsableLinkAddress(c.address), c.usable) << c.address;
    const TScopedEnvironment withUser { { { "DODEDIZ_PAYPAL_API_URL", "https://user@127.0.0.1:8443/v1" } } };
    EXPECT_FALSE(IsUsableLinkAddress("https://user@127.0.0.1:8443/ncp/payment/ABC"));
    EXPECT_FALSE(IsUsableLinkAddress("https://127.0.0.1:8443/ncp/payment/ABC"));
}
