// The catalogue page: every QR code scans back to its link with a real
// reader, every text of the job or the links file stays text, a link is
// used only in PayPal's own form, and an index.html of someone else's is
// kept.
#include "catalogue/HtmlText.h"
#include "catalogue/IButtonForms.h"
#include "catalogue/TCatalogue.h"
#include "catalogue/TQrCode.h"
#include "generate/PaymentCommandLine.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"

#include "QrPictures.h"
#include "QrReader.h"
#include "SellableSettings.h"
#include "TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dodediz::test {
namespace {

// Forms that say what they were asked for, instead of the tool's envelope.
class TNamedForms : public IButtonForms {
public:
    std::vector<TForm> Encrypt(const std::vector<std::string>& variables, std::vector<std::string>&) override
    {
        std::vector<TForm> forms;
        for (const std::string& text : variables)
            forms.push_back({ "-----BEGIN PKCS7-----\n" + text + "\n-----END PKCS7-----\n", "" });
        return forms;
    }
};

TPaymentLinkRow LinkRow(
    const std::string& id, const std::string& name, const std::string& amount, const std::string& address)
{
    return { id, name, amount, "USD", "PLB-1", address, "ACTIVE", "0" };
}

TEST(Catalogue, EveryQrCodeScansBackToItsLinkAsSvgAndAsPicture)
{
    const TempDir dir;
    const std::string links[] = {
        "https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX",
        "https://www.sandbox.paypal.com/ncp/payment/A1",
        "https://127.0.0.1:40123/ncp/payment/" + std::string(64, 'Q'),
    };
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        const TQrCode code = TQrCode::Encode(link);
        // As the page draws it: one path, on its own.
        const std::string svg = code.Svg(200, link);
        EXPECT_EQ(svg.find("<path", svg.find("<path") + 1), std::string::npos) << "one path per code";
        WriteBytes(dir.File("code.svg"), svg);
        EXPECT_EQ(ReadQrCodesOfFile(dir.File("code.svg")), std::vector<std::string> { link });
        // As the PNGs for a flyer: ten pixels a module, a quiet zone of four.
        const QImage picture = jobcli::QrPicture(code, 10);
        EXPECT_EQ(picture.width(), (code.Size() + 8) * 10);
        EXPECT_EQ(qGray(picture.pixel(39, 39)), 255) << "the quiet zone is light";
        EXPECT_EQ(qGray(picture.pixel(40, 40)), 0) << "a finder pattern starts after it";
        EXPECT_EQ(ReadQrCodes(picture), std::vector<std::string> { link });
    }
}

TEST(Catalogue, TextsOfTheJobAndTheLinksFileComeOutAsTextAndOnlyPayPalsLinksAreUsed)
{
    const TempDir dir;
    TProject job;
    GiveSellableSettings(job);
    job.SetCurrency("USD");
    struct Case {
        const char* name;
        std::string productName;
        std::string id;
        std::string link; // of its links row
        bool linked;
    };
    const std::string good = "https://www.paypal.com/ncp/payment/GOOD1";
    const Case cases[] = {
        { "a script", "<script>alert(1)</script>", "S1", good, true },
        { "an image that runs code", "\"><img src=x onerror=alert(1)>", "S2", good, true },
        { "the end of a code", "</svg><script>x()</script>", "</svg>", good, true },
        { "a right-to-left override",
            "gnp.\xE2\x80\xAE"
            "exe",
            "S4", good, true },
        { "apostrophes and ampersands", "Tom's & Jerry's", "S5&6", good, true },
        { "127 bytes of Japanese", std::string(42, '\0'), "S7", good, true },
        { "a link to another host", "Mug", "H1", "https://www.paypal.com@evil.example/ncp/payment/X", false },
        { "a script as a link", "Cup", "H2", "javascript:alert(1)", false },
        { "plain http", "Tee", "H3", "http://www.paypal.com/ncp/payment/X", false },
    };
    std::vector<TPaymentLinkRow> rows;
    for (const Case& c : cases) {
        std::string name = c.productName;
        if (name == std::string(42, '\0')) {
            name.clear();
            for (int i = 0; i < 42; ++i)
                name += "\xE8\x8C\xB6"; // 茶, three bytes each
            name.push_back('x');
        }
        job.AddProduct(std::make_unique<TProduct>(name, c.id, 5));
        // As `links` writes a row: the name and id as the button carries them.
        rows.push_back(LinkRow(ButtonValue(c.id), ButtonValue(name), "5", c.link));
    }
    WriteBytes(dir.File(PaymentLinksFileName), PaymentLinksText(rows));
    TNamedForms forms;
    const TCatalogue catalogue = MakeCatalogue(job, dir.Path().string(), &forms, "<b>Shop</b> & \"more\"");
    const std::string page = CatalogueHtml(catalogue);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const TCatalogueProduct& product = catalogue.Products[i];
        EXPECT_EQ(product.Link.empty(), !c.linked);
        EXPECT_EQ(product.Encrypted.empty(), c.linked);
        if (!c.linked) {
            EXPECT_EQ(page.find(c.link), std::string::npos) << "the refused address is nowhere in the page";
        }
        EXPECT_NE(page.find(HtmlEscaped(product.Name)), std::string::npos);
    }
    // Nothing a seller typed became markup.
    for (const char* markup : { "<script", "<img", "onerror=alert(1)>", "</svg><script", "<b>", "\xE2\x80\xAE" })
        EXPECT_EQ(page.find(markup), std::string::npos) << markup;
    EXPECT_NE(page.find("<title>&lt;b&gt;Shop&lt;/b&gt; &amp; &quot;more&quot;</title>"), std::string::npos);
    EXPECT_NE(page.find("S5&amp;6"), std::string::npos);
    EXPECT_NE(page.find("Tom&#39;s &amp; Jerry&#39;s"), std::string::npos);
    EXPECT_EQ(catalogue.WithLink(), 6);
    EXPECT_EQ(catalogue.WithForm(), 3);

    // Valid HTML5, as tidy reads it: no error (its exit code 2).
    WriteBytes(dir.File("index.html"), page);
    const TRunResult tidy = RunProgram({ "tidy", "-e", "-q", dir.File("index.html") }, ".");
    EXPECT_LT(tidy.ExitCode, 2) << tidy.Err;
}

TEST(Catalogue, AnIndexHtmlThisProgramDidNotWriteIsKeptUnlessForced)
{
    const TempDir dir;
    const std::string folder = dir.Path().string();
    TProject job;
    GiveSellableSettings(job);
    job.AddProduct(std::make_unique<TProduct>("Mug", "M1", 5));
    const std::string page = CatalogueHtml(MakeCatalogue(job, folder, nullptr, "Shop"));
    ASSERT_TRUE(IsOurCataloguePage(page));

    WriteBytes(dir.File("index.html"), "<!DOCTYPE html><title>My own shop</title>");
    EXPECT_EQ(ErrorOf([&] { WriteCataloguePage(folder, page, false); }),
        "\"" + dir.File("index.html")
            + "\" was not written by this program: it is kept (--force replaces it with the catalogue)");
    EXPECT_EQ(ReadBytes(dir.File("index.html")), "<!DOCTYPE html><title>My own shop</title>");
    WriteCataloguePage(folder, page, true);
    EXPECT_EQ(ReadBytes(dir.File("index.html")), page);
    // Ours: replaced without being asked.
    const std::string again = CatalogueHtml(MakeCatalogue(job, folder, nullptr, "Shop again"));
    WriteCataloguePage(folder, again, false);
    EXPECT_EQ(ReadBytes(dir.File("index.html")), again);
}

} // namespace
} // namespace dodediz::test
