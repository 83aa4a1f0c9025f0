// The command lines as the batch interpreter reads them.
#include "generate/PaymentCommandLine.h"
#include "job/TProject.h"

#include "BatchLine.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dodediz;

// Whatever a seller types, the tool receives exactly five arguments: the
// three key files, the variables and a page inside the working directory.
TEST(BuildCommandLine, HostileValuesStayInsideTheirArguments)
{
    // Covers shell and batch operators, percent signs, quotes, line breaks, path parts, blanks and
    // UTF-8 bytes.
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
        job.SetCertId("ABCDEFGH12345");
        job.SetLocation("IT");
        job.SetCurrency("EUR");
        job.SetCancelUrl("https://example.com/cancel");
        // The same value goes into the user name, the return address and both product texts, so
        // one pass checks four places in the variables and the page name as well.
        job.SetPayPalUsername(value);
        job.SetReturnUrl(value);
        TProduct product(value, value, 5);
        std::string line = BuildCommandLine(product, job);
        // A line break would end the command and start another one in the batch file, so this is
        // checked before the line is split.
        ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << value;

        auto args = batch::SplitBatchLine(line);
        // The tool's name plus its five arguments. It is an ASSERT because the checks below index
        // args up to 5.
        ASSERT_EQ(args.size(), 6u) << line;
        EXPECT_EQ(args[0], "Dodediz.exe");
        EXPECT_EQ(args[1], "my-pubcert.pem");
        EXPECT_EQ(args[2], "my-prvkey.pem");
        EXPECT_EQ(args[3], "paypal_cert_pem.txt");

        std::string placed;
        // Each quote, CR or LF becomes a blank of its own, so "a\r\nDodediz.exe evil" has two
        // blanks after the a. Percent signs are expected single here, because the line is compared
        // as the interpreter reads it, after splitting.
        for (char c : value)
            placed.push_back(c == '"' || c == '\r' || c == '\n' ? ' ' : c);
        EXPECT_EQ(args[4],
            "cmd=_xclick,business=" + placed + ",item_name=" + placed + ",item_number=" + placed
                + ",amount=5,currency_code=EUR,lc=IT,cert_id=ABCDEFGH12345,no_shipping=1,no_note=1,return= " + placed
                + ",cancel_return=https://example.com/cancel,bn=PP-BuyNowBF")
            << value;

        // The page named on the line must be the one PageFileName gives, without any folder or
        // drive part.
        EXPECT_EQ(args[5], PageFileName(product)) << value;
        std::filesystem::path page(args[5]);
        EXPECT_FALSE(page.has_parent_path()) << args[5];
        EXPECT_EQ(args[5].find_first_of("/\\:"), std::string::npos) << args[5];
    }
}
