// Jobs opened without the Load Job dialog: named on the command line, as a
// file manager starts the window, or dropped on the window.
#include "GuiTestSupport.h"

#include "app/TApplication.h"
#include "app/TStartOptions.h"
#include "job/TProject.h"
#include "ui/TForm1.h"

#include "TestSupport.h"
#include "WorkbookFixtures.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <sys/stat.h>

namespace dodediz::test {
namespace {

// Checks what the window does with a job, spreadsheet or workbook that reaches it from the command
// line or as a drop. The fixture keeps the files in one temporary folder and works from another,
// so the current path tells whether opening a job moved it. Start follows the command-line route
// through the options to LoadJob, Drop sends the window Qt's drag and drop events, and
// LoadJobMessages gets the expected texts from the Load Job button of a second window. The tests
// then compare the boxes shown, the product list and the job.
const char* const ShopJob = "[Project Info]\r\nTotalItems=1\r\nPayPalUsername=shop@example.com\r\nCurrency=EUR\r\n\r\n"
                            "[Product 0]\r\nName=Mug\r\nId=M1\r\nAmount=3.5\r\n\r\n"
                            "[Product 1]\r\nName=Cap\r\nId=C2\r\nAmount=7\r\n";
// TotalItems holds the index of the last product, not their number: ShopJob has 1 for Products 0
// and 1, and this job has 0 for its single product. The amount abc is what makes it fail to load.
const char* const BrokenJob = "[Project Info]\r\nTotalItems=0\r\n\r\n[Product 0]\r\nName=Bad\r\nId=B\r\nAmount=abc\r\n";

class OpenJob : public WindowTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(FShop);
        WriteBytes((FShop / "shop.vjb").string(), ShopJob);
        WriteBytes((FShop / "broken.vjb").string(), BrokenJob);
    }

    // What the program does with its arguments before and once the window runs.
    void Start(std::vector<const char*> args)
    {
        args.insert(args.begin(), "dodediz-gui");
        auto options = TStartOptions::Read(static_cast<int>(args.size()), args.data());
        ASSERT_EQ(options.UsageError, "");
        std::ostringstream errors;
        ASSERT_TRUE(options.EnterJobFolder(errors)) << errors.str();
        GuiApplication().RunHandler([&] { Form().LoadJob(options.JobFile); });
    }

    // Whether the window takes a drag of these files, and the drop if it does.
    bool Drop(const QList<QUrl>& urls)
    {
        // The events keep a pointer to this data, so it has to outlive both.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &drop);
        // True means that the drag was taken, not that anything was loaded:
        // DropsDuringARunAreRefused gets true for files that the window then turns down with a
        // message.
        return true;
    }

    void ExpectTheShopLoaded()
    {
        EXPECT_EQ(Lines(), (QStringList { QStringLiteral("Mug"), QStringLiteral("Cap") }));
        EXPECT_EQ(Form().EditPayPalUsername->text(), QStringLiteral("shop@example.com"));
        EXPECT_EQ(Form().GetJob().GetCurrency(), "EUR");
    }

    // The boxes Load Job shows for the file, in a window of its own.
    QStringList LoadJobMessages(const std::string& path)
    {
        TWindows other;
        // Queued before the click, because click() runs the handler, which asks for the file,
        // before it returns.
        other.Dialogs().FileAnswers.push_back(QString::fromStdString(path));
        other.Main().ButtonLoadJob->click();
        QStringList texts;
        for (const auto& box : other.Dialogs().Boxes)
            texts << box.Text;
        return texts;
    }

    TempDir FDir;
    std::filesystem::path FShop = FDir.Path() / "my shop";
    TempDir FElsewhere;
    // Built from FElsewhere, so it has to be declared after it; members are destroyed in reverse
    // order, so it also goes before that folder does.
    CurrentDir FHere { FElsewhere.Path() };
};

TEST_F(OpenJob, FromTheCommandLineTheJobLoadsInItsOwnFolder)
{
    const std::string path = (FShop / "shop.vjb").string();
    Start({ "--start-in-home", "-platform", "offscreen", path.c_str() });
    EXPECT_TRUE(Messages().isEmpty());
    ExpectTheShopLoaded();
    // canonical() resolves symbolic links, as the system does for the current path; a temporary
    // folder reached through a link would otherwise compare unequal.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(FShop));
}

TEST_F(OpenJob, AFileThatDoesNotLoadGivesLoadJobsTexts)
{
    for (const char* name : { "broken.vjb", "missing.vjb" }) {
        const std::string path = (FShop / name).string();
        const QStringList expected = LoadJobMessages(path);
        ASSERT_FALSE(expected.isEmpty()) << name;
        Dialogs().Boxes.clear();
        // Start moves into the job's folder, so the second round has to be put back to begin where
        // the first did.
        std::filesystem::current_path(FElsewhere.Path());
        Start({ path.c_str() });
        EXPECT_EQ(Messages(), expected) << name;
    }
}

TEST_F(OpenJob, ADroppedJobFileIsLoaded)
{
    Add("Old");
    EXPECT_TRUE(Drop({ QUrl::fromLocalFile(QString::fromStdString((FShop / "shop.vjb").string())) }));
    EXPECT_TRUE(Messages().isEmpty());
    ExpectTheShopLoaded();
    // A drop never moves the working folder: Load Job does not either.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(FElsewhere.Path()));

    const std::string broken = (FShop / "broken.vjb").string();
    const QStringList expected = LoadJobMessages(broken);
    EXPECT_TRUE(Drop({ QUrl::fromLocalFile(QString::fromStdString(broken)) }));
    EXPECT_EQ(Messages(), expected);
}

TEST_F(OpenJob, ADroppedSpreadsheetAddsItsProductsAllOrNone)
{
    const std::string sheet = (FShop / "shop.CSV").string();
    // Starts with the UTF-8 byte order mark, parts its columns with semicolons and has them in an
    // order of its own. The price 2,5 has to be read as 2.5, and the quoted name, with its
    // semicolon and doubled quotes, as Blue; "big".
    WriteBytes(sheet, "\xEF\xBB\xBFSKU;Price;Product Name\r\nR1;2,5;Red Mug\r\nB2;4;\"Blue; \"\"big\"\"\"\r\n");
    const std::string bad = (FShop / "bad.csv").string();
    WriteBytes(bad, "name,id,amount\nFine,F1,1\n\"Two\nlines\",T2,2\nCap,C3,abc\n");
    Form().EditPayPalUsername->setText(QStringLiteral("typed"));
    Add("Old");

    EXPECT_TRUE(Drop({ QUrl::fromLocalFile(QString::fromStdString(sheet)) }));
    EXPECT_TRUE(Messages().isEmpty());
    const QStringList lines { QStringLiteral("Old"), QStringLiteral("Red Mug"), QStringLiteral("Blue; \"big\"") };
    EXPECT_EQ(Lines(), lines);
    ASSERT_EQ(Form().GetJob().ProductCount(), 3);
    EXPECT_EQ(Form().GetJob().GetProduct(1).GetId(), "R1");
    EXPECT_EQ(Form().GetJob().GetProduct(1).GetAmount(), 2.5);
    // The settings are the window's own business.
    EXPECT_EQ(Form().EditPayPalUsername->text(), QStringLiteral("typed"));

    EXPECT_TRUE(Drop({ QUrl::fromLocalFile(QString::fromStdString(bad)) }));
    const QStringList shown = Messages();
    ASSERT_EQ(shown.size(), 1);
    // A plain box with the file and the line, not the error display.
    EXPECT_EQ(shown[0], QString::fromStdString(bad + ":5: \"abc\" is an invalid float"));
    EXPECT_EQ(Dialogs().Boxes.back().Caption, GuiApplication().Title());
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(Form().GetJob().ProductCount(), 3);
}

TEST_F(OpenJob, ADroppedWorkbookAddsItsProductsKnownByItsContent)
{
    // The products are on the second sheet, so the reader has to pass over the cover. The SKU has
    // to keep its leading zeros, and the price, a hair under 2.5 as a double, has to come out as
    // exactly 2.5.
    const std::vector<TFixtureSheet> sheets { { "Cover", { { "Spring catalogue" } } },
        { "Products", { { "Product Name", "SKU", "Price" }, { "Red Mug", "00123", "n:2.4999999999999996" } } } };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "catalogue.xlsx", XlsxBytes(sheets) },
        { "catalogue.ods", OdsBytes(sheets) },
        // Saved under a name that says nothing, it is still a workbook.
        { "export", XlsxBytes(sheets, TXlsxWriter::Inline) },
    };
    // Grows with each round because the window keeps its products: after the second workbook two
    // Red Mugs are expected, and the new one has index 1.
    QStringList lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (FShop / c.name).string();
        WriteBytes(file, c.bytes);
        EXPECT_TRUE(Drop({ QUrl::fromLocalFile(QString::fromStdString(file)) }));
        EXPECT_TRUE(Messages().isEmpty());
        lines << QStringLiteral("Red Mug");
        EXPECT_EQ(Lines(), lines);
        ASSERT_EQ(Form().GetJob().ProductCount(), lines.size());
        EXPECT_EQ(Form().GetJob().GetProduct(lines.size() - 1).GetId(), "00123");
        EXPECT_EQ(Form().GetJob().GetProduct(lines.size() - 1).GetAmount(), 2.5);
    }
    // A damaged workbook is said plainly, and nothing is added.
    const std::string damaged = (FShop / "damaged.xlsx").string();
    // A ZIP archive has its directory at the end, so the first 300 bytes keep the start of the
    // file but lose the directory.
    WriteBytes(damaged, XlsxBytes(sheets).substr(0, 300));
    EXPECT_TRUE(Drop({ QUrl::fromLocalFile(QString::fromStdString(damaged)) }));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0],
        QString::fromStdString(
            damaged + " is a damaged Excel workbook (.xlsx): its ZIP container cannot be read (Not a zip archive)"));
    EXPECT_EQ(Lines(), lines);
}

TEST_F(OpenJob, DragsOfOtherThingsAreNotTaken)
{
    WriteBytes((FShop / "notes.txt").string(), "x");
    WriteBytes((FShop / "letter.zip").string(), ZipBytes({ { "letter.txt", "Dear seller" } }));
    const QUrl job = QUrl::fromLocalFile(QString::fromStdString((FShop / "shop.vjb").string()));
    // In turn: no file, plain text, a ZIP archive that is no workbook, two jobs at once although
    // one alone would be taken, and a job's name at a web address.
    const QList<QUrl> cases[] = {
        {},
        { QUrl::fromLocalFile(QString::fromStdString((FShop / "notes.txt").string())) },
        { QUrl::fromLocalFile(QString::fromStdString((FShop / "letter.zip").string())) },
        { job, job },
        { QUrl(QStringLiteral("https://example.com/shop.vjb")) },
    };
    Add("Old");
    for (const auto& urls : cases) {
        EXPECT_FALSE(Drop(urls)) << urls.size();
        EXPECT_EQ(Lines(), QStringList { QStringLiteral("Old") });
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(OpenJob, DropsDuringARunAreRefused)
{
    // A stand-in tool that takes its time.
    WriteBytes("Dodediz.exe", "#!/bin/sh\nsleep 0.5\nfor last; do :; done\necho page > \"$last\"\n");
    // The script needs the execute bit to be started. It sleeps half a second before it writes the
    // file named by its last argument, and both drops below have to arrive before the run ends.
    chmod("Dodediz.exe", 0755);
    const std::string sheet = (FShop / "more.csv").string();
    WriteBytes(sheet, "name,id,amount\nHat,H1,2\n");
    UseSellableSettings();
    Add("Kept");
    Form().ButtonGenerateBuyNowButtons->click();
    ASSERT_TRUE(Form().IsGenerating());
    for (const std::string& file : { (FShop / "shop.vjb").string(), sheet })
        EXPECT_TRUE(Drop({ QUrl::fromLocalFile(QString::fromStdString(file)) })) << file;
    WaitForRun();
    const QString wait = QStringLiteral("Please wait until the Buy Now Buttons are generated");
    EXPECT_EQ(Messages(), (QStringList { wait, wait, QStringLiteral("All Done !") }));
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("Kept") });
}

} // namespace
} // namespace dodediz::test
