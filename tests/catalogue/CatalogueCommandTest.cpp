// dodediz-job catalogue as a seller runs it in a folder of the demo's key
// files: the page with each product's link or its Buy Now form made from
// the job as it is now, the QR pictures and the label sheet, each code read
// back by a real reader.
#include "QrReader.h"
#include "TLabelSheet.h"
#include "TestSupport.h"

#include "catalogue/TCatalogue.h"
#include "job/PaymentLinksFile.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dodediz::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh fixture, so its folder starts as the demo script leaves it. The Write
// helpers put the inputs into that folder, Catalogue() runs the real program there, and the tests
// read back the files it leaves.
class CatalogueCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a demo that could not be
        // made shows its own error text instead of a row of missing files.
        const TRunResult demo
            = RunProgram({ std::string(DODEDIZ_SOURCE_DIR) + "/scripts/make-demo.sh", FFolder }, FDir.Path().string());
        ASSERT_EQ(demo.ExitCode, 0) << demo.Err;
    }

    // A job of `count` products, "Mug N" (M-N) at N.50 USD.
    void WriteJob(int count, int priceOffset = 0)
    {
        // TotalItems holds the highest product index, not the number of products: 30 products,
        // sections 0 to 29, give 29.
        std::string text = "[Project Info]\r\nTotalItems=" + std::to_string(count - 1)
            + "\r\nPayPalUsername=seller-test-only@example.com\r\ncert_id=TESTONLYCERTID\r\nLocation=US\r\n"
              "shipping=0\r\nCurrency=USD\r\nReturnUrl=https://example.com/thanks\r\n"
              "CancelUrl=https://example.com/cancel\r\n";
        for (int i = 0; i < count; ++i) {
            // The amount gets one decimal on purpose of the format here: product 28 with an offset
            // of 100 becomes 128.5, while the link rows write two decimals.
            text += "\r\n[Product " + std::to_string(i) + "]\r\nName=Mug " + std::to_string(i) + "\r\nId=M-"
                + std::to_string(i) + "\r\nAmount=" + std::to_string(i + priceOffset) + ".5\r\n";
        }
        WriteBytes(FFolder + "/shop.vjb", text);
    }

    // Links for the first `count` products, as `links` writes them.
    void WriteLinks(int count)
    {
        std::vector<TPaymentLinkRow> rows;
        for (int i = 0; i < count; ++i) {
            // The id ties a row to its product in the job. The row's price takes no account of
            // WriteJob's `priceOffset`, so after a price change the rows still carry the old
            // amounts.
            rows.push_back({ "M-" + std::to_string(i), "Mug " + std::to_string(i), std::to_string(i) + ".50", "USD",
                "PLB-" + std::to_string(i), "https://www.paypal.com/ncp/payment/LINK" + std::to_string(i), "ACTIVE",
                "0" });
        }
        WriteBytes(FFolder + "/" + PaymentLinksFileName, PaymentLinksText(rows));
    }

    TRunResult Catalogue(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { BinDir() + "/dodediz-job", "catalogue", "shop.vjb" };
        argv.insert(argv.end(), args.begin(), args.end());
        // Both variables are pinned so that what the tester's own shell sets for them does not
        // reach the program. The working folder is the shop, so relative names in `args` land
        // there.
        return RunProgram(argv, FFolder, { { "LC_PAPER", "C" }, { "DODEDIZ_SANDBOX", std::nullopt } });
    }

    // The variables a form of the page carries, as PayPal opens it with the
    // stand-in PayPal key.
    std::string FormVariables(const std::string& page, const std::string& product)
    {
        // The form is the first one after the product's name, wherever that is, so `product` must
        // be one that has a form; for a linked product the search would run on into a later
        // product's.
        const std::size_t at = page.find("<div class=\"name\">" + product + "</div>");
        const std::size_t value = page.find("name=\"encrypted\" value=\"", at);
        if (at == std::string::npos || value == std::string::npos)
            return "";
        // 24 is the length of the searched text up to and including the quote that opens the
        // value; the value then runs to the next quote, which PEM text does not contain.
        const std::size_t start = value + 24;
        WriteBytes(FDir.File("form.pem"), page.substr(start, page.find('"', start) - start));
        // The layers come off from the outside in: decrypting with the PayPal key gives the signed
        // message, and verifying that prints its content, which becomes the result. -noverify
        // skips the check of the signer's certificate, not of the signature. If decrypting fails,
        // nothing is printed and the caller's search finds nothing.
        const TRunResult opened = RunProgram({ "sh", "-c",
                                                 "openssl smime -decrypt -inform PEM -in form.pem -recip '" + FFolder
                                                     + "/paypal_cert_pem.txt' -inkey '" + FFolder
                                                     + "/test-only/paypal_prvkey.pem' -binary -out signed.der && "
                                                       "openssl smime -verify -inform DER -in signed.der -noverify "
                                                       "-binary" },
            FDir.Path().string());
        return opened.Out;
    }

    TempDir FDir;
    // Initialised from FDir, so it must stay declared after it. Scratch files of the tests go into
    // FDir itself, outside the shop.
    std::string FFolder = FDir.File("shop");
};

TEST_F(CatalogueCommand, MakesThePageWithLinksAndFreshFormsTheCodesAndTheLabelsThatScan)
{
    // Products 0 to 25 get links and 26 to 29 do not, so one run covers both kinds, and 26 labels
    // are enough to spill onto a second sheet.
    WriteJob(30);
    WriteLinks(26);
    const TRunResult made = Catalogue({ "--qr-folder", "codes", "--labels", "labels.pdf", "--paper", "letter" });
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    EXPECT_EQ(made.Out,
        "index.html: 30 products, 26 with a Payment Link, 4 with a Buy Now button, 0 that cannot be bought yet\n"
        "codes: 26 QR codes\n"
        "labels.pdf: 26 labels on 2 pages, 4 products without a Payment Link left out\n");
    const std::string page = ReadBytes(FFolder + "/index.html");
    EXPECT_NE(page.find("<title>shop</title>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"price\">3.50 USD</div>"), std::string::npos);
    const TRunResult tidy = RunProgram({ "tidy", "-e", "-q", FFolder + "/index.html" }, ".");
    // tidy exits with 1 for warnings and 2 for errors, so warnings pass.
    EXPECT_LT(tidy.ExitCode, 2) << tidy.Err;

    std::vector<std::string> links;
    for (int i = 0; i < 26; ++i)
        links.push_back("https://www.paypal.com/ncp/payment/LINK" + std::to_string(i));
    // The page's codes, one SVG each.
    std::vector<std::string> inPage;
    for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) {
        const std::size_t end = page.find("</svg>", at);
        ASSERT_NE(end, std::string::npos);
        // The 6 takes in the closing tag itself, so the piece is a complete SVG document.
        WriteBytes(FDir.File("code.svg"), page.substr(at, end + 6 - at));
        for (const std::string& text : ReadQrCodesOfFile(FDir.File("code.svg")))
            inPage.push_back(text);
    }
    // Comparing vectors checks the order and the count too: a code that cannot be read, or one for
    // an unlinked product, makes them differ.
    EXPECT_EQ(inPage, links);
    // The pictures, each named as the product's page.
    for (int i = 0; i < 26; ++i) {
        const std::string picture = FFolder + "/codes/Mug " + std::to_string(i) + ".png";
        ASSERT_TRUE(fs::exists(picture)) << picture;
        EXPECT_EQ(ReadQrCodesOfFile(picture), std::vector<std::string> { links[static_cast<std::size_t>(i)] });
    }
    // Mug 27 has no link, hence no code to picture.
    EXPECT_FALSE(fs::exists(FFolder + "/codes/Mug 27.png"));
    // The labels, on Letter, their codes read off the printed pages.
    const TRunResult info = RunProgram({ "pdfinfo", FFolder + "/labels.pdf" }, ".");
    // Letter is 8.5 by 11 inches, at 72 points to the inch.
    EXPECT_NE(info.Out.find("612 x 792 pts (letter)"), std::string::npos) << info.Out;
    // Each page cut into its grid of labels, a little around each, every
    // code read.
    std::set<std::string> onLabels;
    fs::create_directories(FDir.Path() / "pages");
    for (const std::string& rendered : RenderPdfPages(FFolder + "/labels.pdf", FDir.File("pages"), 200)) {
        QImage page;
        ASSERT_TRUE(page.load(QString::fromStdString(rendered)));
        const int columns = jobcli::TLabelSheet::Columns;
        const int rows = jobcli::TLabelSheet::Rows;
        const int width = page.width() / columns;
        const int height = page.height() / rows;
        // Millimetres to pixels at the 200 dots per inch passed to RenderPdfPages, so the two must
        // change together: 16000 / 254 gives 62, rounded down.
        const int around = 8 * 200 * 10 / 254; // 8 mm
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QRect cell(
                    column * width - around, row * height - around, width + 2 * around, height + 2 * around);
                // Clipping to the page keeps the copy from padding edge cells with pixels that are
                // not in the picture. Neighbouring cells overlap, so a code may be read twice; the
                // set absorbs that.
                for (const std::string& text : ReadQrCodes(page.copy(cell.intersected(page.rect()))))
                    onLabels.insert(text);
            }
        }
    }
    EXPECT_EQ(onLabels, std::set<std::string>(links.begin(), links.end()));

    // A price changed since: its form is made from the job as it is now.
    WriteJob(30, 100);
    WriteLinks(26);
    // Runs without --force over the page of the first run, which the program accepts because it
    // wrote that page itself.
    ASSERT_EQ(Catalogue({}).ExitCode, 0);
    // Mug 28 is past the 26 linked products, so it has a form; its amount is now 28 + 100 and a
    // half.
    const std::string variables = FormVariables(ReadBytes(FFolder + "/index.html"), "Mug 28");
    EXPECT_NE(variables.find("amount=128.5"), std::string::npos) << variables;
    EXPECT_NE(variables.find("item_name=Mug 28"), std::string::npos) << variables;
}

TEST_F(CatalogueCommand, RefusesWhatItMustNotDoAndSaysWhatCannotBeBought)
{
    WriteJob(3);
    WriteLinks(1);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> args;
        int exitCode;
        std::string said; // the start of standard error
    };
    // The order matters, as the cases share one folder: the forced run replaces the foreign page
    // that the first case left, and the key file stays removed from the third case on. With one
    // link, Mug 1 is the first product that needs a button.
    const Case cases[] = {
        { "an index.html of someone else's",
            [&] { WriteBytes(FFolder + "/index.html", "<!DOCTYPE html><title>mine</title>"); }, {}, 1,
            "dodediz-job: \"index.html\" was not written by this program: it is kept (--force replaces it with the "
            "catalogue)\n" },
        { "the same, forced", [] {}, { "--force" }, 0, "" },
        { "no key files: no Buy Now buttons", [&] { fs::remove(FFolder + "/my-prvkey.pem"); }, {}, 1,
            "\"Mug 1\" (M-1): not for sale yet: it has no Payment Link, and no Buy Now button could be made (" },
        { "a paper that is none", [] {}, { "--paper", "a5" }, 2, "dodediz-job catalogue: --paper takes a4 or letter" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const TRunResult run = Catalogue(c.args);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err;
        // Only the start is compared, since the text may go on with details; an empty `said`
        // accepts any error text.
        EXPECT_EQ(run.Err.substr(0, c.said.size()), c.said) << run.Err;
    }
    // After the last case the page is the program's own: the forced run replaced the foreign one,
    // and the failing runs after it did not spoil that.
    EXPECT_TRUE(IsOurCataloguePage(ReadBytes(FFolder + "/index.html")));
}

} // namespace
} // namespace dodediz::test
