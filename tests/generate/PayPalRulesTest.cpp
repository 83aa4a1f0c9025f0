// The job against PayPal's rules for a Buy Now button: the lines each rule
// gives, and the final box's summary of them.

#include "SellableSettings.h"
#include "TestSupport.h"

#include "generate/PayPalRules.h"
#include "job/AmountText.h"
#include "job/TProject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace dodediz;

namespace {

// A fixed clock, midnight UTC, so that the expiry rules give the same lines on whatever day the
// tests run.
constexpr std::time_t Now = 1798761600; // 2027-01-01
// The multiplication is done in time_t. Now + 10 * Day is the 2027-01-11 that the expiry warning
// names.
constexpr std::time_t Day = std::time_t { 24 } * 3600;

// A clean context: the live site and certificates of neither site name.
TRuleContext LiveContext()
{
    // Both certificates run for another 365 days, far enough away to give no expiry warning, and
    // Sandbox keeps its default. A case then changes only the field it is about.
    TRuleContext context;
    context.Now = Now;
    context.SellerCert = TCertificateFacts { "My shop", Now + 365 * Day };
    context.PayPalCert = TCertificateFacts { "live_api", Now + 365 * Day };
    return context;
}

// Checks the whole job and keeps the problems in the order the rules report them, so the expected
// lists depend on that order too.
std::vector<std::string> Lines(const TProject& job, const TRuleContext& context)
{
    std::vector<std::string> lines;
    for (const TRuleProblem& problem : CheckJobForPayPal(job, job.ProductCount(), context))
        lines.push_back(problem.Line());
    return lines;
}

} // namespace

TEST(PayPalRules, EachRuleGivesOneLineNamingItsSettingOrProduct)
{
    // Each case starts from a job and a context that give no lines, applies one change and lists
    // the complete outcome. An empty list means that the change must be accepted.
    struct Case {
        const char* name;
        std::function<void(TProject&, TRuleContext&)> change;
        std::vector<std::string> lines;
    };
    // Exactly at the limit of 127 bytes, so it must pass; the 128-byte cases are one over.
    const std::string u127(127, 'n');
    // 64 characters, but PayPal counts the 128 bytes.
    std::string accented;
    // Each letter takes two bytes in UTF-8, so 64 of them make 128 bytes, one too many although
    // the character count is well under the limit.
    for (int i = 0; i < 64; ++i)
        accented += "\xc3\xa9";
    // A username of "0" counts as empty, while a cancel address of "0" is quoted in its warning
    // like any other text. The unknown currency must give its own line only: the amounts 19.95 and
    // 8.5 add none about decimals.
    const Case cases[] = {
        { "a clean job", [](TProject&, TRuleContext&) {}, {} },
        { "no username", [](TProject& job, TRuleContext&) { job.SetPayPalUsername("0"); },
            { "error: the PayPal username (business) is empty: PayPal would not know whom to pay" } },
        { "a merchant id", [](TProject& job, TRuleContext&) { job.SetPayPalUsername("ABCDEFGHJK123"); }, {} },
        { "neither", [](TProject& job, TRuleContext&) { job.SetPayPalUsername("my shop"); },
            { "warning: the PayPal username \"my shop\" is neither an e-mail address nor a PayPal merchant id (13 "
              "capital letters and digits)" } },
        { "no cert_id", [](TProject& job, TRuleContext&) { job.SetCertId(""); },
            { "error: cert_id is empty: PayPal would not know which of your certificates signed the button" } },
        { "a currency PayPal does not take", [](TProject& job, TRuleContext&) { job.SetCurrency("XYZ"); },
            { "error: the currency \"XYZ\" is not one PayPal takes" } },
        { "a locale code", [](TProject& job, TRuleContext&) { job.SetLocation("ja_JP"); }, {} },
        { "no such location", [](TProject& job, TRuleContext&) { job.SetLocation("XX"); },
            { "warning: the location \"XX\" is not one of PayPal's country codes (US) or locale codes (en_US)" } },
        { "plain http back", [](TProject& job, TRuleContext&) { job.SetReturnUrl("http://example.com/ok"); },
            { "warning: the return address \"http://example.com/ok\" is not an absolute https:// address: PayPal may "
              "not send the buyer back to it" } },
        { "no cancel address", [](TProject& job, TRuleContext&) { job.SetCancelUrl("0"); },
            { "warning: the cancel address \"0\" is not an absolute https:// address: PayPal may not send the buyer "
              "back to it" } },
        { "an amount of zero", [](TProject& job, TRuleContext&) { job.GetProduct(0).SetAmount(0); },
            { "error: \"Mug\" (0): an amount of zero or below" } },
        { "a negative amount", [](TProject& job, TRuleContext&) { job.GetProduct(0).SetAmount(-5); },
            { "error: \"Mug\" (-5): an amount of zero or below" } },
        { "three decimals", [](TProject& job, TRuleContext&) { job.GetProduct(0).SetAmount(19.999); },
            { "error: \"Mug\" (19.999): an amount with more than the two decimals USD takes" } },
        { "decimals in yen",
            [](TProject& job, TRuleContext&) {
                // The yen rule applies to both products, so Cup's 8.5 becomes a whole 1500 and
                // only Mug's 19.95 is left to report.
                job.SetCurrency("JPY");
                job.GetProduct(1).SetAmount(1500);
            },
            { "error: \"Mug\" (19.95): an amount with decimals, which JPY does not take" } },
        { "127 bytes of name", [&u127](TProject& job, TRuleContext&) { job.GetProduct(0).SetName(u127); }, {} },
        { "128 bytes of name in 64 characters",
            [&accented](TProject& job, TRuleContext&) { job.GetProduct(1).SetName(accented); },
            { "error: \"" + accented + "\" (128 bytes): an item_name over PayPal's 127 bytes" } },
        { "an id of 128 bytes", [](TProject& job, TRuleContext&) { job.GetProduct(1).SetId(std::string(128, 'i')); },
            { "error: \"Cup\" (128 bytes): an item_number over PayPal's 127 bytes" } },
        { "the sandbox certificate, live pages",
            [](TProject&, TRuleContext& context) { context.PayPalCert->CommonName = "sandbox_api"; },
            { "error: paypal_cert_pem.txt is PayPal's sandbox certificate (CN=sandbox_api), but the pages post to the "
              "live site: download the live one, or set DODEDIZ_SANDBOX=1" } },
        { "the live certificate, sandbox pages", [](TProject&, TRuleContext& context) { context.Sandbox = true; },
            { "error: paypal_cert_pem.txt is PayPal's live certificate (CN=live_api), but the pages post to the "
              "sandbox (DODEDIZ_SANDBOX=1): download the sandbox one" } },
        { "the sandbox certificate, sandbox pages",
            [](TProject&, TRuleContext& context) {
                // The site and the certificate have to change together: either one alone gives an
                // error in the two cases above, and the matching pair gives none.
                context.Sandbox = true;
                context.PayPalCert->CommonName = "sandbox_api";
            },
            {} },
        { "a certificate that expires soon",
            [](TProject&, TRuleContext& context) { context.SellerCert->NotAfter = Now + 10 * Day; },
            { "warning: the certificate in my-pubcert.pem expires on 2027-01-11: renew it now" } },
        { "an expired certificate, which the tool reports",
            [](TProject&, TRuleContext& context) { context.PayPalCert->NotAfter = Now - Day; }, {} },
    };
    // A new job and context for each case keep one change from leaking into the next.
    for (const Case& c : cases) {
        TProject job;
        test::GiveSellableSettings(job);
        // The changes address products by position: Mug is 0 and Cup is 1. Both amounts suit USD's
        // two decimals, so neither adds a line of its own.
        job.AddProduct(std::make_unique<TProduct>("Mug", "M1", 19.95));
        job.AddProduct(std::make_unique<TProduct>("Cup", "C2", 8.5));
        TRuleContext context = LiveContext();
        // Runs after the job and context are complete, since a change may overwrite a setting, a
        // product or a certificate, and the certificates must already be present to be
        // dereferenced.
        c.change(job, context);
        // The full lists are compared, so a surplus line from another rule fails the case just as
        // a missing one does.
        EXPECT_EQ(Lines(job, context), c.lines) << c.name;
    }
}

TEST(PayPalRules, TheFinalBoxNamesEachRuleOnceWithItsFirstProducts)
{
    TProject job;
    // Sets valid values first; the currency and cert_id set after it are the two settings meant to
    // break rules.
    test::GiveSellableSettings(job);
    job.SetCurrency("JPY");
    // "0" is treated as an empty cert_id, like the empty string in the test above.
    job.SetCertId("0");
    // Amounts from 19.95 to 32.95, none of them whole, so all fourteen break the yen rule. The box
    // names the first two and counts the other 12.
    for (int i = 0; i < 14; ++i)
        job.AddProduct(std::make_unique<TProduct>("Mug " + std::to_string(i), "M" + std::to_string(i), 19.95 + i));
    // Zero has no decimals, so these two products break only the rule on amounts. With exactly two
    // offenders, both are named and no count follows.
    job.AddProduct(std::make_unique<TProduct>("Free", "F", 0));
    job.AddProduct(std::make_unique<TProduct>("Gift", "G", 0));
    // Problems are grouped by rule, with the rule's text before its products, whereas a single
    // problem's line starts with the product. A rule about a setting names no product. Carriage
    // returns separate the lines and none follows the last.
    EXPECT_EQ(RuleProblemLines(CheckJobForPayPal(job, job.ProductCount(), LiveContext())),
        "error: cert_id is empty: PayPal would not know which of your certificates signed the button\r"
        "error: an amount with decimals, which JPY does not take: \"Mug 0\" (19.95), \"Mug 1\" (20.95) and 12 more\r"
        "error: an amount of zero or below: \"Free\" (0) and \"Gift\" (0)");
    // Only the products the batch holds count.
    EXPECT_EQ(RuleProblemLines(CheckJobForPayPal(job, 1, LiveContext())),
        "error: cert_id is empty: PayPal would not know which of your certificates signed the button\r"
        "error: an amount with decimals, which JPY does not take: \"Mug 0\" (19.95)");
    // Puts the currency and cert_id back to valid values, so the fractional amounts are accepted
    // again. A count of 14 stops short of Free and Gift at positions 14 and 15, whose zero amounts
    // would be errors in any currency. With no problems, the summary is an empty string.
    test::GiveSellableSettings(job);
    EXPECT_EQ(RuleProblemLines(CheckJobForPayPal(job, 14, LiveContext())), "");
}
