#include "generate/PaymentCommandLine.h"
#include "job/TProject.h"

#include "BatchLine.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dodediz;

namespace {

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

TEST(BuildCommandLine, WholeLineByteForByte)
{
    TProject job;
    Configure(job);
    TProduct product("Blue Shirt", "SH-01", 19.95);
    EXPECT_EQ(product.BuildCommandLine(job),
        "Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "
        "\"cmd=_xclick,business=seller@example.com,item_name=Blue Shirt,item_number=SH-01,"
        "amount=19.95,currency_code=EUR,lc=IT,cert_id=ABCDEFGH12345,no_shipping=1,no_note=1,"
        "return= https://example.com/thanks,cancel_return=https://example.com/cancel,"
        "bn=PP-BuyNowBF\" \"Blue Shirt.htm\"");
}

TEST(BuildCommandLine, NeverSavedJobGivesEmptySettings)
{
    TProject job;
    TProduct product("", "", 0);
    EXPECT_EQ(product.BuildCommandLine(job),
        "Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "
        "\"cmd=_xclick,business=,item_name=,item_number=,amount=0,currency_code=,lc=,cert_id=,"
        "no_shipping=1,no_note=1,return= ,cancel_return=,bn=PP-BuyNowBF\" \".htm\"");
}

TEST(BuildCommandLine, ShippingIsPassedWithTheOppositeSense)
{
    TProject job;
    TProduct product("A", "1", 1);
    job.SetShipping(true);
    EXPECT_NE(product.BuildCommandLine(job).find(",no_shipping=0,no_note=1,"), std::string::npos);
    job.SetShipping(false);
    EXPECT_NE(product.BuildCommandLine(job).find(",no_shipping=1,no_note=1,"), std::string::npos);
}

TEST(BuildCommandLine, PlacingRules)
{
    struct Case {
        std::string name;
        std::string itemName; // as it stands in the line
        std::string page; // the page argument as it stands in the line
        std::string pageFile; // the file the run opens afterwards
    };
    const Case cases[] = {
        { "a/b", "a/b", "a b.htm", "a b.htm" },
        { "a\\b:c", "a\\b:c", "a b c.htm", "a b c.htm" },
        { "say \"hi\"", "say  hi ", "say  hi .htm", "say  hi .htm" },
        { "50% off", "50%% off", "50%% off.htm", "50% off.htm" },
        { "line\r\nbreak", "line  break", "line  break.htm", "line  break.htm" },
        { "%PATH%", "%%PATH%%", "%%PATH%%.htm", "%PATH%.htm" },
        { "it's", "it's", "it's.htm", "it's.htm" },
    };
    TProject job;
    for (const auto& c : cases) {
        TProduct product(c.name, "1", 1);
        std::string line = product.BuildCommandLine(job);
        EXPECT_NE(line.find(",item_name=" + c.itemName + ",item_number="), std::string::npos) << c.name;
        EXPECT_TRUE(line.ends_with("\" \"" + c.page + "\"")) << line;
        EXPECT_EQ(PageFileName(product), c.pageFile) << c.name;
    }
}

TEST(BuildCommandLine, EverySettingFollowsThePlacingRules)
{
    TProject job;
    job.SetPayPalUsername("a\"b");
    job.SetCertId("c%d");
    job.SetLocation("e\nf");
    job.SetCurrency("g\rh");
    job.SetReturnUrl("https://x/%20\"");
    job.SetCancelUrl("https://y/a:b\\c");
    TProduct product("n", "i\"d%", 1);
    EXPECT_EQ(product.BuildCommandLine(job),
        "Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt "
        "\"cmd=_xclick,business=a b,item_name=n,item_number=i d%%,amount=1,currency_code=g h,"
        "lc=e f,cert_id=c%%d,no_shipping=1,no_note=1,return= https://x/%%20 ,"
        "cancel_return=https://y/a:b\\c,bn=PP-BuyNowBF\" \"n.htm\"");
}

// Whatever a seller types, the tool receives exactly five arguments: the
// three key files, the variables and a page inside the working directory.
TEST(BuildCommandLine, HostileValuesStayInsideTheirArguments)
{
    const std::string hostile[] = {
        "$(id)",
        "`id`",
        "a & del *.*",
        "a | rm -rf /",
        "a > x",
        "a < x",
        "^&^|",
        "%PATH%",
        "%%",
        "%",
        "\"",
        "\" & calc & \"",
        "a\r\nDodediz.exe evil",
        "a\nb",
        "..\\..\\x",
        "../../x",
        "C:\\x",
        "/etc/x",
        "..",
        "\\\\server\\share\\x",
        "a\tb",
        "  ",
        "'; drop table x; --",
        "\xc3\xa9t\xc3\xa9",
    };
    for (const auto& value : hostile) {
        TProject job;
        Configure(job);
        job.SetPayPalUsername(value);
        job.SetReturnUrl(value);
        TProduct product(value, value, 5);
        std::string line = product.BuildCommandLine(job);
        ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << value;

        auto args = batch::SplitBatchLine(line);
        ASSERT_EQ(args.size(), 6u) << line;
        EXPECT_EQ(args[0], "Dodediz.exe");
        EXPECT_EQ(args[1], "my-pubcert.pem");
        EXPECT_EQ(args[2], "my-prvkey.pem");
        EXPECT_EQ(args[3], "paypal_cert_pem.txt");

        std::string placed;
        for (char c : value)
            placed.push_back(c == '"' || c == '\r' || c == '\n' ? ' ' : c);
        EXPECT_EQ(args[4],
            "cmd=_xclick,business=" + placed + ",item_name=" + placed + ",item_number=" + placed
                + ",amount=5,currency_code=EUR,lc=IT,cert_id=ABCDEFGH12345,no_shipping=1,no_note=1,return= " + placed
                + ",cancel_return=https://example.com/cancel,bn=PP-BuyNowBF")
            << value;

        EXPECT_EQ(args[5], PageFileName(product)) << value;
        std::filesystem::path page(args[5]);
        EXPECT_FALSE(page.has_parent_path()) << args[5];
        EXPECT_EQ(args[5].find_first_of("/\\:"), std::string::npos) << args[5];
    }
}
