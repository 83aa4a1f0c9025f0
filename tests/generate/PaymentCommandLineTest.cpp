/*
 * Pins the exact text that BuildCommandLine puts into the batch file. The first test compares
 * whole lines, so a change in the order of the variables, their spelling or the blank after
 * "return=" shows up. The second follows single product names through the line, where each value
 * has its written form, and through PageFileName, which gives the name found on disk.
 */
#include "generate/PaymentCommandLine.h"
#include "job/TProject.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dodediz;

namespace {

// Fills in every setting the line uses and returns the same job, not a copy.
TProject& Configure(TProject& job)
{
    job.SetPayPalUsername("seller@example.com");
    job.SetCertId("ABCDEFGH12345");
    job.SetLocation("IT");
    job.SetShipping(false);
    job.SetCurrency("EUR");
    job.SetReturnUrl("https://example.com/thanks");
    job.SetCancelUrl("https://example.com/cancel");
    return job;
}

} // namespace

TEST(BuildCommandLine, WholeLinesByteForByte)
{
    const std::string head = "Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt \"cmd=_xclick,";
    // Each case starts from a new job, so configure sets only what differs from the defaults. An
    // empty configure shows the line for a job without settings: empty values, amount 0,
    // no_shipping=1 and the page ".htm".
    struct Case {
        const char* name;
        std::function<void(TProject&)> configure;
        TProduct product;
        std::string line;
    };
    const Case cases[] = {
        { "a typical job", [](TProject& job) { Configure(job); }, { "Blue Shirt", "SH-01", 19.95 },
            head
                + "business=seller@example.com,item_name=Blue Shirt,item_number=SH-01,"
                  "amount=19.95,currency_code=EUR,lc=IT,cert_id=ABCDEFGH12345,no_shipping=1,no_note=1,"
                  "return= https://example.com/thanks,cancel_return=https://example.com/cancel,"
                  "bn=PP-BuyNowBF\" \"Blue Shirt.htm\"" },
        { "a job never saved or loaded", [](TProject&) {}, { "", "", 0 },
            head
                + "business=,item_name=,item_number=,amount=0,currency_code=,lc=,cert_id=,"
                  "no_shipping=1,no_note=1,return= ,cancel_return=,bn=PP-BuyNowBF\" \".htm\"" },
        { "shipping is passed with the opposite sense", [](TProject& job) { job.SetShipping(true); }, { "A", "1", 1 },
            head
                + "business=,item_name=A,item_number=1,amount=1,currency_code=,lc=,cert_id=,"
                  "no_shipping=0,no_note=1,return= ,cancel_return=,bn=PP-BuyNowBF\" \"A.htm\"" },
        { "every setting follows the placing rules",
            [](TProject& job) {
                // Each setting carries a different character to be replaced: quotes and line
                // breaks become blanks, and a percent sign is doubled, so "c%d" is written "c%%d".
                // The item number is built with its length, 5, because the zero byte at its end
                // would otherwise cut it off; it becomes a blank too, giving "i d%% ".
                job.SetPayPalUsername("a\"b");
                job.SetCertId("c%d");
                job.SetLocation("e\nf");
                job.SetCurrency("g\rh");
                job.SetReturnUrl("https://x/%20\"");
                // Colon and backslash stay as they are in a variable; only the page name loses
                // them.
                job.SetCancelUrl("https://y/a:b\\c");
            },
            { "n", std::string("i\"d%\0", 5), 1 },
            head
                + "business=a b,item_name=n,item_number=i d%% ,amount=1,currency_code=g h,"
                  "lc=e f,cert_id=c%%d,no_shipping=1,no_note=1,return= https://x/%%20 ,"
                  "cancel_return=https://y/a:b\\c,bn=PP-BuyNowBF\" \"n.htm\"" },
    };
    for (const auto& c : cases) {
        TProject job;
        c.configure(job);
        EXPECT_EQ(BuildCommandLine(c.product, job), c.line) << c.name;
    }
}

TEST(BuildCommandLine, PlacingRules)
{
    struct Case {
        std::string name;
        std::string itemName; // as it stands in the line
        std::string page; // the page argument as it stands in the line
        std::string pageFile; // the file the run opens afterwards
    };
    // The page name follows stricter rules than the item name: slash, backslash and colon become
    // blanks as well, so "a\b:c" gives "a b c.htm". Doubled percent signs exist only in the line:
    // "50%% off.htm" there is the file "50% off.htm", since the batch interpreter reads two as
    // one.
    const Case cases[] = {
        { "a/b", "a/b", "a b.htm", "a b.htm" },
        { "a\\b:c", "a\\b:c", "a b c.htm", "a b c.htm" },
        { "say \"hi\"", "say  hi ", "say  hi .htm", "say  hi .htm" },
        { "50% off", "50%% off", "50%% off.htm", "50% off.htm" },
        { "line\r\nbreak", "line  break", "line  break.htm", "line  break.htm" },
        { "%PATH%", "%%PATH%%", "%%PATH%%.htm", "%PATH%.htm" },
        { std::string("nul\0byte", 8), "nul byte", "nul byte.htm", "nul byte.htm" },
        { "it's", "it's", "it's.htm", "it's.htm" },
    };
    TProject job;
    for (const auto& c : cases) {
        TProduct product(c.name, "1", 1);
        std::string line = BuildCommandLine(product, job);
        // Searching with the neighbouring keys included pins the whole value; an extra character
        // on either side would break the match.
        EXPECT_NE(line.find(",item_name=" + c.itemName + ",item_number="), std::string::npos) << c.name;
        // The page has to be the last argument, with its closing quote ending the line.
        EXPECT_TRUE(line.ends_with("\" \"" + c.page + "\"")) << line;
        EXPECT_EQ(PageFileName(product), c.pageFile) << c.name;
    }
}
