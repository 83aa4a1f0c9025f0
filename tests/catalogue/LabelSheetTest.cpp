// The sheet of price labels: every label's name, price and code inside its
// own label, a long name cut with an ellipsis, and every code on the
// printed page read back by a real reader.
#include "catalogue/TCatalogue.h"

#include "QrReader.h"
#include "TLabelSheet.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dodediz::test {
namespace {

using jobcli::TLabelSheet;

// Qt's drawing wants its application object.
QGuiApplication& Drawing()
{
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does,
    // hence the statics. The name is a writable array because argv holds non-const pointers. The
    // first call builds the application and later calls return the same one, since Qt allows only
    // one per process.
    static int argc = 1;
    static char name[] = "label_sheet_tests";
    static char* argv[] = { name, nullptr };
    static QGuiApplication application(argc, argv);
    return application;
}

// The number goes into the id, the price and the link, so two labels never share a code: 7 gives
// "ID-7", "7.99 USD" and a link ending in CODE7. A swapped or repeated code therefore shows up
// when the links are compared.
TCatalogueProduct Linked(const std::string& name, int number)
{
    TCatalogueProduct product;
    product.Name = name;
    product.Id = "ID-" + std::to_string(number);
    product.Price = std::to_string(number) + ".99 USD";
    product.Link = "https://www.paypal.com/ncp/payment/CODE" + std::to_string(number);
    return product;
}

// The outer rectangle grows by 0.01 mm on each side, so that floating-point rounding at a shared
// edge does not count as sticking out.
bool Inside(const QRectF& inner, const QRectF& outer)
{
    return outer.adjusted(-0.01, -0.01, 0.01, 0.01).contains(inner);
}

TEST(LabelSheet, EveryLabelKeepsItsNameCodeAndPriceInsideAndCutsALongName)
{
    // Must run before the sheet lays out any text, as Qt's fonts need the application object.
    Drawing();
    struct Case {
        const char* name;
        std::string productName;
        bool cut;
    };
    // 42 characters of three bytes make 126 bytes; the "x" added in the table brings the name to
    // 127.
    std::string japanese;
    for (int i = 0; i < 42; ++i)
        japanese += "\xE8\x8C\xB6";
    // 63 letters of two bytes make 126 bytes.
    std::string greek;
    for (int i = 0; i < 63; ++i)
        greek += "\xCE\xB1";
    const Case names[] = {
        { "a short name", "Mug", false },
        { "two words on two lines", "Blue mug", false },
        { "127 bytes of Latin", std::string(127, 'w'), true },
        { "a long sentence", "A very long product name that takes far more room than any label has for it", true },
        { "127 bytes of Japanese", japanese + "x", true },
        { "126 bytes of Greek", greek, true },
    };
    for (const TPaper paper : { TPaper::A4, TPaper::Letter }) {
        TCatalogue catalogue;
        // Thirty labels use the six names five times over and run past the 24 of one page, so a
        // second page is drawn as well.
        for (int i = 0; i < 30; ++i)
            catalogue.Products.push_back(Linked(names[static_cast<std::size_t>(i) % std::size(names)].productName, i));
        // Its link is empty, so it gets no label and is counted by LeftOut() instead. Being last,
        // it leaves the indexes of the drawn labels equal to those of the products.
        catalogue.Products.push_back({ "No link", "N", "1 USD", "", "", "none", "No link" });
        TLabelSheet sheet(paper);
        const QByteArray pdf = sheet.Pdf(catalogue, QStringLiteral("Labels"));
        ASSERT_FALSE(pdf.isEmpty());
        // An assertion rather than an expectation, because back() and the lookups below rely on
        // the labels being there.
        ASSERT_EQ(sheet.Drawn().size(), 30u);
        EXPECT_EQ(sheet.LeftOut(), 1);
        // Pages count from 0, so the thirtieth label is on page 1.
        EXPECT_EQ(sheet.Drawn().back().Page, 1) << "24 labels a page";
        for (std::size_t i = 0; i < sheet.Drawn().size(); ++i) {
            const TLabelSheet::TDrawn& drawn = sheet.Drawn()[i];
            const Case& c = names[i % std::size(names)];
            SCOPED_TRACE(std::string(c.name) + (paper == TPaper::A4 ? " on A4" : " on Letter"));
            EXPECT_TRUE(Inside(drawn.Code, drawn.Label));
            EXPECT_TRUE(Inside(drawn.Name, drawn.Label)) << drawn.NameShown.toStdString();
            EXPECT_TRUE(Inside(drawn.Price, drawn.Label));
            EXPECT_FALSE(drawn.Name.intersects(drawn.Code));
            EXPECT_FALSE(drawn.Name.intersects(drawn.Price)) << "the name's lines end above the price";
            // U+2026 is the ellipsis: it must end a cut name and must not end one that fits.
            EXPECT_EQ(drawn.NameShown.endsWith(QChar(0x2026)), c.cut) << drawn.NameShown.toStdString();
            // One line break at most means a name takes no more than two lines.
            EXPECT_LE(drawn.NameShown.count(QLatin1Char('\n')), 1);
            // Its neighbour's label begins where this one ends.
            if (i % TLabelSheet::Columns != TLabelSheet::Columns - 1 && i + 1 < sheet.Drawn().size()) {
                // The last column and the last label are skipped, as neither has a neighbour to
                // its right at index i + 1.
                EXPECT_LE(drawn.Label.right(), sheet.Drawn()[i + 1].Label.left() + 0.01);
            }
        }
    }
}

TEST(LabelSheet, EveryCodeOnThePrintedPagesScansBackToItsLink)
{
    Drawing();
    TCatalogue catalogue;
    // 24 labels fill the first page and two go to the second, which gives the two pages expected
    // below.
    for (int i = 0; i < 26; ++i)
        catalogue.Products.push_back(Linked("Product " + std::to_string(i), i));
    TLabelSheet sheet(TPaper::A4);
    const TempDir dir;
    // Drawing comes first: the positions read from Drawn() further down are those of this PDF.
    WriteBytes(dir.File("labels.pdf"), sheet.Pdf(catalogue, QStringLiteral("Labels")).toStdString());
    constexpr int Dpi = 200;
    const std::vector<std::string> pages = RenderPdfPages(dir.File("labels.pdf"), dir.Path().string(), Dpi);
    ASSERT_EQ(pages.size(), 2u);
    // Each label's code, where the sheet says it drew it, a millimetre
    // around.
    const auto pixels = [](double mm) { return static_cast<int>(mm * Dpi / 25.4); };
    // The sheet measures in millimetres and the picture in pixels: at 200 dots per inch, 10 mm is
    // 78.74 and is truncated to 78. The millimetre added around a code, nearly 8 pixels, absorbs
    // that loss.
    std::vector<std::string> read;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        std::vector<QRect> boxes;
        for (const TLabelSheet::TDrawn& drawn : sheet.Drawn()) {
            if (drawn.Page != static_cast<int>(page))
                continue;
            const QRectF code = drawn.Code.adjusted(-1, -1, 1, 1);
            boxes.emplace_back(pixels(code.x()), pixels(code.y()), pixels(code.width()), pixels(code.height()));
        }
        QImage picture;
        ASSERT_TRUE(picture.load(QString::fromStdString(pages[page])));
        // The codes are collected page by page, in the order of the boxes, which follows the order
        // of the products.
        const std::vector<std::string> codes = ReadQrCodesIn(picture, boxes);
        read.insert(read.end(), codes.begin(), codes.end());
    }
    std::vector<std::string> links;
    for (const TCatalogueProduct& product : catalogue.Products)
        links.push_back(product.Link);
    // Comparing the whole lists catches a code that is missing, read twice or printed on another
    // product's label.
    EXPECT_EQ(read, links);
}

} // namespace
} // namespace dodediz::test
