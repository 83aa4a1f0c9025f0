// Generate Buy Now Buttons from the window, with our batch interpreter and a
// stand-in encryption tool.
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "generate/PaymentCommandLine.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "platform/posix/TInterpreterStarter.h"
#include "ui/TForm1.h"
#include "ui/TListBox.h"
#include "ui/TRunDriver.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <csignal>

#include <sys/stat.h>

namespace dodediz::test {
namespace {

class Generate : public WindowTest {
protected:
    void SetUp() override
    {
        Form().SetBatchStarter(std::make_unique<TInterpreterStarter>(BatchInterpreter()));
        UseSellableSettings();
    }

    // A stand-in tool that takes its time, then writes the page named by its
    // last argument, with apostrophes.
    void WriteTool(const std::string& delay)
    {
        WriteBytes("Dodediz.exe",
            "#!/bin/sh\nsleep " + delay + "\nfor last; do :; done\nprintf \"It's '%s'\" \"$last\" > \"$last\"\n");
        chmod("Dodediz.exe", 0755);
    }

    TempDir FDir;
    CurrentDir FHere { FDir.Path() };
};

TEST_F(Generate, EmptyListSaysWhatToDo)
{
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    ASSERT_EQ(Dialogs().Boxes.size(), 1u);
    EXPECT_EQ(Dialogs().Boxes[0].Text, QStringLiteral("Create Products or Load a Job"));
    EXPECT_EQ(Dialogs().Boxes[0].Caption, GuiApplication().Title());
    EXPECT_FALSE(std::filesystem::exists("Run.bat"));
}

// A job PayPal would refuse still gets its pages, and the final box, the
// error box as well, says what PayPal will refuse.
TEST_F(Generate, TheFinalBoxNamesWhatPayPalWouldRefuse)
{
    Add("Free", "F1", "0");
    Add("Gift", "G1", "0");
    Add("Mug", "M1", "19.999");
    WriteTool("0");
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    const QString problems = QStringLiteral("PayPal may refuse these pages:\r"
                                            "error: an amount of zero or below: \"Free\" (0) and \"Gift\" (0)\r"
                                            "error: an amount with more than the two decimals USD takes: \"Mug\" "
                                            "(19.999)");
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("All Done !\r\r") + problems });
    EXPECT_EQ(ReadBytes("Free.htm"), "It s  Free.htm ");

    std::filesystem::remove("Dodediz.exe");
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_TRUE(Messages()[1].startsWith(QStringLiteral("Unable to open file \"Free.htm\"")));
    EXPECT_TRUE(Messages()[1].contains(problems)) << Messages()[1].toStdString();
}

TEST_F(Generate, RunsTheBatchAndRewritesThePages)
{
    Add("Mug");
    Add("Cap");
    WriteTool("0");
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();

    EXPECT_EQ(Messages(), QStringList { QStringLiteral("All Done !") });
    EXPECT_EQ(ReadBytes("Mug.htm"), "It s  Mug.htm ");
    EXPECT_EQ(ReadBytes("Cap.htm"), "It s  Cap.htm ");
    const TProject& job = Form().GetJob();
    EXPECT_EQ(ReadBytes("Run.bat"),
        BuildCommandLine(job.GetProduct(0), job) + "\r\n\r\n" + BuildCommandLine(job.GetProduct(1), job) + "\r\n\r\n");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone";
}

// A folder that keeps Payment Links: the final box counts the products
// without one and points to the window's own button, and names the
// folder's catalogue page, written after the pages.
TEST_F(Generate, TheFinalBoxPointsToTheButtonForProductsWithoutALink)
{
    Add("Mug", "M1", "5");
    Add("Cap", "C1", "6");
    const TProject& job = Form().GetJob();
    WriteBytes("payment-links.csv",
        PaymentLinksText({ { "M1", "Mug", "5", job.GetCurrency(), "PLB-1", "https://www.paypal.com/ncp/payment/ONE",
            "ACTIVE", "0" } }));
    WriteTool("0");
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    EXPECT_EQ(Messages(),
        QStringList { QStringLiteral("All Done !\r\rindex.html: 2 products, 1 with a Payment Link, 0 with a Buy Now "
                                     "button, 1 that cannot be bought yet\r\r1 product has no Payment Link that "
                                     "matches it: press Payment Links") });
    // The catalogue page of the folder, with the link of the one product.
    const std::string page = ReadBytes("index.html");
    EXPECT_NE(page.find("href=\"https://www.paypal.com/ncp/payment/ONE\""), std::string::npos);
}

// The window answers while the batch runs, but job commands wait for it.
TEST_F(Generate, WindowAnswersDuringTheWaitButJobCommandsDoNotStart)
{
    Add("Mug");
    WriteTool("1");
    bool busyCursor = false;
    bool ran = false;
    QTimer::singleShot(200, &Form(), [&] {
        ran = true;
        busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        EXPECT_TRUE(Form().IsGenerating());
        Form().EditProductName->setText(QStringLiteral("Late"));
        Form().ButtonAddProduct->click();
        Form().ButtonGenerateBuyNowButtons->click();
        Form().ButtonSaveJob->click();
        Form().ListBoxProducts->SetItemIndex(0);
        Form().ButtonDeleteProduct->click();
    });
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();

    ASSERT_TRUE(ran) << "the timer fired during the wait";
    EXPECT_TRUE(busyCursor);
    const QString wait = QStringLiteral("Please wait until the Buy Now Buttons are generated");
    EXPECT_EQ(Messages(), (QStringList { wait, wait, wait, wait, QStringLiteral("All Done !") }));
    EXPECT_EQ(Form().GetJob().ProductCount(), 1);
    EXPECT_EQ(Form().ListBoxProducts->count(), 1);
    EXPECT_TRUE(Dialogs().FileDialogs.empty()) << "Save Job did not open its dialog";
    EXPECT_EQ(ReadBytes("Mug.htm"), "It s  Mug.htm ");
    EXPECT_FALSE(Form().IsGenerating());
}

// A box the user has open when the batch ends comes first: the pages and
// "All Done !" follow once it is closed, never over it.
TEST_F(Generate, TheFinalBoxWaitsForABoxTheUserHasOpen)
{
    Add("Mug");
    WriteTool("0.2");
    std::string pageWhileOpen;
    qsizetype boxesWhileOpen = -1;
    QTimer::singleShot(50, &Form(), [&] {
        QDialog box(&Form());
        QTimer::singleShot(1000, &box, [&] {
            pageWhileOpen = ReadBytes("Mug.htm");
            boxesWhileOpen = Messages().size();
            box.accept();
        });
        box.exec();
    });
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();

    EXPECT_EQ(pageWhileOpen, "It's 'Mug.htm'") << "the batch had ended, its page not rewritten yet";
    EXPECT_EQ(boxesWhileOpen, 0);
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("All Done !") });
    EXPECT_EQ(ReadBytes("Mug.htm"), "It s  Mug.htm ");
}

TEST_F(Generate, MissingPageIsReportedWithoutAllDone)
{
    Add("Mug");
    WriteBytes("Dodediz.exe", "#!/bin/sh\nexit 3\n");
    chmod("Dodediz.exe", 0755);
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Unable to open file \"Mug.htm\".\r\r")))
        << Messages()[0].toStdString();
    EXPECT_EQ(Dialogs().Boxes[0].Flags, mb::OkCancel | mb::IconError) << "the error box";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Form().IsGenerating());
}

// Settings typed since the last save or load are not the ones the pages
// use: the final box says so, the error box as well as "All Done !".
TEST_F(Generate, TheFinalBoxTellsWhenTheSettingsShownAreNotTheJobs)
{
    WriteTool("0");
    const std::string line = TForm1::UnsavedSettingsLine;
    WriteBytes("shop.vjb",
        "[Project "
        "Info]\r\nTotalItems=0\r\nPayPalUsername=shop@example.com\r\ncert_id=C1\r\nLocation=US\r\nshipping="
        "0\r\nCurrency=USD\r\nReturnUrl=https://example.com/thanks\r\nCancelUrl=https://example.com/cancel\r\n\r\n"
        "[Product 0]\r\nName=Mug\r\nId=M1\r\nAmount=3\r\n");
    WriteBytes("broken.vjb",
        "[Project "
        "Info]\r\nTotalItems=1\r\nPayPalUsername=fromfile@example.com\r\ncert_id=C1\r\nLocation=US\r\nshipping="
        "0\r\nCurrency=USD\r\nReturnUrl=https://example.com/thanks\r\nCancelUrl=https://example.com/cancel\r\n\r\n"
        "[Product 0]\r\nName=Mug\r\nId=M1\r\nAmount=3\r\n\r\n"
        "[Product 1]\r\nName=Bad\r\nId=B\r\nAmount=abc\r\n");
    auto open = [this](const char* file) {
        Dialogs().FileAnswers.push_back(QString::fromLatin1(file));
        Form().ButtonLoadJob->click();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool told;
    };
    const Step steps[] = {
        { "nothing typed", [] {}, false },
        { "a username typed", [&] { Form().EditPayPalUsername->setText(QStringLiteral("typed@example.com")); }, true },
        { "then saved",
            [&] {
                Dialogs().FileAnswers.push_back(QStringLiteral("saved.vjb"));
                Form().ButtonSaveJob->click();
            },
            false },
        { "shipping ticked", [&] { Form().CheckBoxShipping->setChecked(true); }, true },
        { "and ticked off again", [&] { Form().CheckBoxShipping->setChecked(false); }, false },
        { "another currency chosen", [&] { Form().ComboBoxCurrency->setCurrentIndex(2); }, true },
        { "a job loaded", [&] { open("shop.vjb"); }, false },
        // The job holds the file's settings, the window still the old ones.
        { "a load that failed halfway", [&] { open("broken.vjb"); }, true },
        { "a job dropped", [&] { Form().LoadJob("shop.vjb"); }, false },
    };
    Add("Mug");
    for (const auto& step : steps) {
        step.act();
        Dialogs().Boxes.clear();
        Form().ButtonGenerateBuyNowButtons->click();
        WaitForRun();
        const std::string expected = step.told ? "All Done !\r\r" + line : "All Done !";
        EXPECT_EQ(Messages(), QStringList { QString::fromStdString(expected) }) << step.what;
    }

    // A page that is not made: the error box ends with the same line.
    Form().EditPayPalUsername->setText(QStringLiteral("typed again"));
    WriteBytes("Dodediz.exe", "#!/bin/sh\necho 'no page' >&2\nexit 3\n");
    std::filesystem::remove("Mug.htm");
    Dialogs().Boxes.clear();
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0],
        QString::fromStdString("Unable to open file \"Mug.htm\".\r\rno page\r\r" + line) + ErrorBoxTail());
}

// Products whose names make the same page overwrite each other's page:
// the final box names each such page and how many products made it.
TEST_F(Generate, TheFinalBoxNamesPagesThatSeveralProductsMake)
{
    WriteTool("0");
    for (const char* name : { "Red/Mug", "Cap", "Red:Mug", "Cap", "Red Mug", "Hat" })
        Add(name);
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    EXPECT_EQ(Messages(),
        QStringList { QStringLiteral("All Done !\r\r"
                                     "\"Red Mug.htm\" was made by 3 products: only the last one's button is in it.\r"
                                     "\"Cap.htm\" was made by 2 products: only the last one's button is in it.") });

    // After the settings line, a paragraph of their own, and in the error
    // box too.
    Form().EditPayPalUsername->setText(QStringLiteral("typed"));
    std::filesystem::remove("Hat.htm");
    WriteBytes("Dodediz.exe", "#!/bin/sh\nexit 3\n");
    Dialogs().Boxes.clear();
    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0],
        QStringLiteral("Unable to open file \"Hat.htm\"\r\r") + QString::fromLatin1(TForm1::UnsavedSettingsLine)
            + QStringLiteral("\r\r\"Red Mug.htm\" was made by 3 products: only the last one's button is in it.\r"
                             "\"Cap.htm\" was made by 2 products: only the last one's button is in it.")
            + ErrorBoxTail());
}

// A run longer than half a second shows in the caption how far the batch
// has come, and the caption is put back when it ends.
// The caption of a run, driven as the run drives it, its intervals chosen:
// nothing before the first interval, then the latest count at most once an
// interval, never a count that stands still, and the caption put back at the
// end. No clock is sampled: timers due are let run, timers not due are not.
TEST(RunCaption, ShowsTheLatestCountOnceAnIntervalAndIsPutBack)
{
    GuiApplication();
    const auto runTimers = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    QWidget window;
    window.setWindowTitle(QStringLiteral("Dodediz GUI"));
    const QString plain = QStringLiteral("Dodediz GUI");

    // Before the first interval has passed, nothing shows.
    {
        TRunDriver driver(&window, [] { return 4; }, { std::chrono::hours(1), std::chrono::hours(1), {} });
        driver.BeginProgress(4);
        driver.ShowProgress(1);
        runTimers();
        EXPECT_EQ(window.windowTitle(), plain);
        driver.EndProgress();
        EXPECT_EQ(window.windowTitle(), plain);
    }

    TRunDriver driver(&window, [] { return 4; }, { std::chrono::milliseconds(0), std::chrono::milliseconds(0), {} });
    driver.BeginProgress(4);
    EXPECT_EQ(window.windowTitle(), plain) << "shown by the timer, not at once";
    driver.ShowProgress(1);
    runTimers();
    EXPECT_EQ(window.windowTitle(), TRunDriver::ProgressCaption(plain, 1, 4));
    // Two counts within one interval: the latest shows, once.
    driver.ShowProgress(2);
    driver.ShowProgress(3);
    EXPECT_EQ(window.windowTitle(), TRunDriver::ProgressCaption(plain, 1, 4));
    runTimers();
    EXPECT_EQ(window.windowTitle(), TRunDriver::ProgressCaption(plain, 3, 4));
    // A count that stands still wakes nothing.
    window.setWindowTitle(QStringLiteral("changed by hand"));
    driver.ShowProgress(3);
    runTimers();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("changed by hand"));
    driver.ShowProgress(4);
    runTimers();
    EXPECT_EQ(window.windowTitle(), TRunDriver::ProgressCaption(plain, 4, 4));
    driver.EndProgress();
    EXPECT_EQ(window.windowTitle(), plain) << "put back at the end";
}

TEST(ProgressCaption, CountsWithThousandsSeparators)
{
    const QString caption = QStringLiteral("Dodediz GUI");
    EXPECT_EQ(TRunDriver::ProgressCaption(caption, 120, 10000), QStringLiteral("Dodediz GUI - 120 of 10,000 pages"));
    EXPECT_EQ(TRunDriver::ProgressCaption(caption, 0, 1), QStringLiteral("Dodediz GUI - 0 of 1 page"));
    EXPECT_EQ(TRunDriver::ProgressCaption(caption, 1234567, 1234567),
        QStringLiteral("Dodediz GUI - 1,234,567 of 1,234,567 pages"));
}

// A job file whose product name is 100 MB long: loading, selecting the line
// and a run that makes no page all end without laying out the name, and the
// error box shows only the start of it. The deadline only guards against a
// hang; the figures come from build/bench/huge_name_bench.
TEST_F(Generate, AHundredMegabyteNameEndsInABoundedErrorBox)
{
    const std::string name(100 << 20, 'n');
    WriteBytes(
        "huge.vjb", "[Project Info]\r\nTotalItems=0\r\n\r\n[Product 0]\r\nName=" + name + "\r\nId=1\r\nAmount=2\r\n");
    // A batch that ends at once, leaving no page.
    Form().SetBatchStarter(std::make_unique<TInterpreterStarter>("/bin/true"));
    Deadline deadline(120);

    Dialogs().FileAnswers.push_back(QStringLiteral("huge.vjb"));
    Form().ButtonLoadJob->click();
    ASSERT_EQ(Form().ListBoxProducts->count(), 1);
    TListBox* list = Form().ListBoxProducts;
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, QPoint(10, list->visualItemRect(list->item(0)).center().y()));
    ASSERT_EQ(list->GetItemIndex(), 0);
    Form().grab();
    EXPECT_LE(list->item(0)->text().size(), static_cast<qsizetype>(TForm1::MaxListLineLength) + 1);
    EXPECT_LE(Form().EditProductName->text().size(), static_cast<qsizetype>(TEdit::MaxShownLength) + 1);
    EXPECT_EQ(Form().EditProductName->Value().size(), name.size()) << "the field still stands for the whole name";

    Form().ButtonGenerateBuyNowButtons->click();
    WaitForRun();
    ASSERT_EQ(Messages().size(), 1);
    const QString text = Messages()[0]; // a copy: Messages() gives a temporary list
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to open file \"nnnn"))) << text.left(80).toStdString();
    EXPECT_LE(text.size(), MaxBoxTextLength + 100);
    EXPECT_EQ(Form().GetJob().GetProduct(0).GetName().size(), name.size());
}

} // namespace
} // namespace dodediz::test

namespace dodediz::test {
namespace {

// Closing the window while the batch runs ends the wait at once when the
// user answers Yes: the pages are processed and the program ends with 0.
TEST(GenerateInTheProgram, ClosingDuringTheWait)
{
    struct Case {
        int answer;
        QStringList expected;
        std::string page;
    };
    const QString question
        = QStringLiteral("BOX|36|Exit|Remember to save your Job first. Are you sure that you want to exit?");
    const Case cases[] = {
        // Yes: the wait ends at once, the page left from an earlier run is
        // processed, and no box is shown any more.
        { id::Yes, { question, QStringLiteral("AFTER-GENERATE"), QStringLiteral("END") }, "old  page" },
        // No: the run goes on to the end of the batch.
        { id::No,
            { question, QStringLiteral("BOX|64|dodediz-gui-probe|All Done !"), QStringLiteral("AFTER-GENERATE"),
                QStringLiteral("END") },
            "new  page" },
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.File("Mug.htm"), "old 'page");
        WriteBytes(dir.File("Dodediz.exe"), "#!/bin/sh\necho $$ > tool.pid\nsleep 2\nprintf \"new 'page\" > Mug.htm\n");
        chmod(dir.File("Dodediz.exe").c_str(), 0755);

        QProcess probe;
        probe.setWorkingDirectory(QString::fromStdString(dir.Path().string()));
        probe.start(QStringLiteral(DODEDIZ_GUI_PROBE), { QStringLiteral("generate-close"), QString::number(c.answer) });
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), c.expected)
            << c.answer;
        EXPECT_EQ(ReadBytes(dir.File("Mug.htm")), c.page) << c.answer;

        // A batch still running belongs to nobody now: end it.
        if (std::filesystem::exists(dir.File("tool.pid")))
            ::kill(std::stoi(ReadBytes(dir.File("tool.pid"))), SIGKILL);
    }
}

} // namespace
} // namespace dodediz::test
