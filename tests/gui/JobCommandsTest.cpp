// Save Job and Load Job through the window's dialogs.
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TFileDialog.h"
#include "job/TProject.h"
#include "ui/TForm1.h"
#include "ui/TListBox.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace dodediz::test {
namespace {

const QString ErrorTail = ErrorBoxTail();

// Leaves the working directory alone, unlike a fixture with a CurrentDir, so that a test can check
// that the dialogs do not move it.
class JobCommands : public WindowTest {
protected:
    // The answer must be queued before the click, which runs the dialog and the save before it
    // returns. An empty path acts as Cancel.
    void SaveAs(const std::string& path)
    {
        Dialogs().FileAnswers.push_back(QString::fromStdString(path));
        Form().ButtonSaveJob->click();
    }

    void Open(const std::string& path)
    {
        Dialogs().FileAnswers.push_back(QString::fromStdString(path));
        Form().ButtonLoadJob->click();
    }

    TempDir FDir;
};

// A round trip: the typed name "shop" has no extension and becomes shop.vjb, which is then loaded
// over changed settings and a shortened list.
TEST_F(JobCommands, SaveThenLoadBringsBackSettingsAndProducts)
{
    Add("Mug", "M1", "12.5");
    Add("Cap", "C2", "7");
    Form().EditPayPalUsername->setText(QStringLiteral("seller@dodediz.example"));
    Form().Editcertid->setText(QStringLiteral("CERT42"));
    Form().Editlocation->setText(QStringLiteral("IT"));
    Form().CheckBoxShipping->setChecked(true);
    Form().ComboBoxCurrency->setCurrentIndex(1);
    Form().EditReturnUrl->setText(QStringLiteral("https://r.example"));
    Form().EditCancelUrl->setText(QStringLiteral("https://c.example"));
    SaveAs(FDir.File("shop"));
    ASSERT_TRUE(std::filesystem::exists(FDir.File("shop.vjb")));
    EXPECT_TRUE(Dialogs().Boxes.empty());
    const TJobSettings saved = Form().ReadSettings();
    // Saving also copies the controls into the job's settings, so both must agree here.
    EXPECT_EQ(Form().GetJob().GetSettings(), saved);

    // Change everything, then load.
    Form().ShowSettings({ "x", "y", "z", false, "GBP", "u", "v" });
    // Deletes Cap, so the list can match again only if the load replaces the products.
    Form().ListBoxProducts->SetItemIndex(1);
    Form().ButtonDeleteProduct->click();
    Form().EditProductName->setText(QStringLiteral("kept"));
    Open(FDir.File("shop.vjb"));
    EXPECT_TRUE(Dialogs().Boxes.empty());
    EXPECT_EQ(Form().ReadSettings(), saved);
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("Mug"), QStringLiteral("Cap") }));
    ASSERT_EQ(Form().GetJob().ProductCount(), 2);
    EXPECT_EQ(Form().GetJob().GetProduct(0).GetAmount(), 12.5);
    // The load leaves no line selected, although one was chosen before the delete.
    EXPECT_EQ(Form().ListBoxProducts->GetItemIndex(), -1);
    // The product fields are not part of a job file, so a load leaves their text alone.
    EXPECT_EQ(Form().EditProductName->text(), QStringLiteral("kept"));
}

// A job saved by a Windows program keeps its texts in the ANSI code page:
// the window shows them as they were typed there, as the encryption tool
// reads such a name, and saving the job keeps what they say.
TEST_F(JobCommands, AJobSavedInTheAnsiCodePageShowsItsTextsAndSavesItsBytes)
{
    const std::string windows1252 = "[Project Info]\r\nTotalItems=0\r\nPayPalUsername=\xE9t\xE9@example.com\r\n"
                                    "cert_id=C1\r\nLocation=FR\r\nshipping=0\r\nCurrency=EUR\r\nReturnUrl=0\r\n"
                                    "CancelUrl=0\r\n[Product 0]\r\nName=Cr\xE8me br\xFBl\xE9"
                                    "e \x80 5\r\nId=C-1\r\n"
                                    "Amount=5\r\n";
    WriteBytes(FDir.File("ansi.vjb"), windows1252);
    Open(FDir.File("ansi.vjb"));
    EXPECT_TRUE(Dialogs().Boxes.empty());
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e \u20AC 5") });
    EXPECT_EQ(Form().EditPayPalUsername->text(), QStringLiteral("\u00E9t\u00E9@example.com"));
    EXPECT_EQ(Form().GetJob().GetProduct(0).GetName(),
        "Cr\xE8me br\xFBl\xE9"
        "e \x80 5");

    SaveAs(FDir.File("again.vjb"));
    EXPECT_TRUE(Dialogs().Boxes.empty());
    const std::string saved = ReadBytes(FDir.File("again.vjb"));
    // The product keeps its bytes; the settings are saved from the fields,
    // so their texts come back in UTF-8: the same texts.
    EXPECT_NE(saved.find("Name=Cr\xE8me br\xFBl\xE9"
                         "e \x80 5\r\n"),
        std::string::npos)
        << saved;
    EXPECT_NE(saved.find("PayPalUsername=\xC3\xA9t\xC3\xA9@example.com\r\n"), std::string::npos) << saved;
}

TEST_F(JobCommands, CancelledDialogsShowTheirMessages)
{
    Add("Mug", "M1", "1");
    // No file answer is queued, so both dialogs return an empty name and neither command touches a
    // file.
    Form().ButtonSaveJob->click();
    Form().ButtonLoadJob->click();
    EXPECT_EQ(Messages(),
        (QStringList { QStringLiteral("Please write a filename"), QStringLiteral("Please load a project (vjb)") }));
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("Mug") });
    EXPECT_TRUE(std::filesystem::is_empty(FDir.Path()));
}

TEST_F(JobCommands, SavingAnEmptyJobWritesNothingAndSaysNothing)
{
    SaveAs(FDir.File("empty.vjb"));
    // The dialog is still shown once; it is the writing that is skipped when there are no
    // products.
    EXPECT_EQ(Dialogs().FileDialogs.size(), 1u);
    EXPECT_TRUE(Dialogs().Boxes.empty());
    EXPECT_TRUE(std::filesystem::is_empty(FDir.Path()));
}

TEST_F(JobCommands, DefaultExtensionOnlyForANameWithoutOneAndWithoutAFileOfThatName)
{
    Add("Mug", "M1", "1");
    WriteBytes(FDir.File("existing"), "old");
    struct Case {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        { "plain", "plain.vjb" },
        { "existing", "existing" },
        { "job.txt", "job.txt" },
        { "twice.vjb", "twice.vjb" },
    };
    for (const auto& c : cases) {
        SaveAs(FDir.File(c.typed));
        // Qt names files with "/" on every system.
        EXPECT_EQ(
            Form().SaveDialog->GetFileName(), QDir::fromNativeSeparators(QString::fromStdString(FDir.File(c.written))))
            << c.typed;
        EXPECT_TRUE(std::filesystem::exists(FDir.File(c.written))) << c.typed;
    }
    EXPECT_NE(ReadBytes(FDir.File("existing")), "old");
    EXPECT_FALSE(std::filesystem::exists(FDir.File("existing.vjb")));
    EXPECT_FALSE(std::filesystem::exists(FDir.File("job.txt.vjb")));
    EXPECT_TRUE(Dialogs().Boxes.empty());
}

TEST_F(JobCommands, DialogsReopenOnTheLastFileAndNeverMoveTheWorkingDirectory)
{
    const QString workingDirectory = QDir::currentPath();
    std::filesystem::create_directory(FDir.Path() / "sub");
    Add("Mug", "M1", "1");
    SaveAs((FDir.Path() / "sub" / "first.vjb").string());
    SaveAs(""); // cancelled
    SaveAs((FDir.Path() / "sub" / "second").string());

    const auto& requests = Dialogs().FileDialogs;
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Directory, workingDirectory);
    EXPECT_TRUE(requests[0].FileName.isEmpty());
    EXPECT_EQ(requests[0].Title, QStringLiteral("Save file as"));
    EXPECT_EQ(requests[0].Kind, TFileDialogKind::Save);
    const QString sub = QDir::fromNativeSeparators(QString::fromStdString((FDir.Path() / "sub").string()));
    EXPECT_EQ(requests[1].Directory, sub);
    EXPECT_EQ(requests[1].FileName, QStringLiteral("first.vjb"));
    EXPECT_EQ(requests[2].Directory, sub); // the folder survives a cancel
    EXPECT_TRUE(requests[2].FileName.isEmpty());

    // The open dialog keeps its own memory.
    Open((FDir.Path() / "sub" / "second.vjb").string());
    Open("");
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].Kind, TFileDialogKind::Open);
    EXPECT_EQ(requests[3].Title, QStringLiteral("Open existing file"));
    EXPECT_EQ(requests[3].Directory, workingDirectory);
    EXPECT_EQ(requests[4].Directory, sub);
    EXPECT_EQ(requests[4].FileName, QStringLiteral("second.vjb"));
    EXPECT_EQ(QDir::currentPath(), workingDirectory);
}

TEST_F(JobCommands, LoadingAFileThatDoesNotExistEmptiesTheJobAndReportsTheDefaultAmount)
{
    Add("Mug", "M1", "1");
    Form().EditPayPalUsername->setText(QStringLiteral("typed"));
    Open(FDir.File("missing.vjb"));
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("\"Default\" is an invalid float.") + ErrorTail });
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Form().GetJob().ProductCount(), 0);
    EXPECT_EQ(Form().EditPayPalUsername->text(), QStringLiteral("typed"));
    EXPECT_EQ(Form().GetJob().GetPayPalUsername(), "0");
}

TEST_F(JobCommands, ALoadThatFailsHalfwayKeepsWhatWasReadAndTheOldControls)
{
    WriteBytes(FDir.File("broken.vjb"),
        "[Project Info]\r\nTotalItems=2\r\nPayPalUsername=fromfile\r\nCurrency=EUR\r\n\r\n"
        "[Product 0]\r\nName=Good\r\nId=G\r\nAmount=3\r\n\r\n"
        "[Product 1]\r\nName=Bad\r\nId=B\r\nAmount=abc\r\n");
    Form().EditPayPalUsername->setText(QStringLiteral("typed"));
    Form().EditProductName->setText(QStringLiteral("field"));
    Open(FDir.File("broken.vjb"));
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("\"abc\" is an invalid float.") + ErrorTail });
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("Good") });
    EXPECT_EQ(Form().GetJob().ProductCount(), 1);
    EXPECT_EQ(Form().GetJob().GetPayPalUsername(), "fromfile");
    EXPECT_EQ(Form().EditPayPalUsername->text(), QStringLiteral("typed"));
    EXPECT_EQ(Form().ComboBoxCurrency->currentText(), QStringLiteral("USD"));
    EXPECT_EQ(Form().EditProductName->text(), QStringLiteral("field"));
}

// A save or a load lets no event through: a click queued before it runs
// once it is over, on the job it saved or loaded whole.
TEST_F(JobCommands, ClicksQueuedBeforeASaveOrLoadRunAfterIt)
{
    for (const char* name : { "A", "B", "C" })
        Add(name, "1", "1");
    Form().ListBoxProducts->SetItemIndex(0);
    QMetaObject::invokeMethod(Form().ButtonDeleteProduct, &QPushButton::click, Qt::QueuedConnection);
    SaveAs(FDir.File("job.vjb"));
    EXPECT_EQ(Form().GetJob().ProductCount(), 3) << "nothing ran during the save";
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("B"), QStringLiteral("C") }));

    Type(QStringLiteral("D"), QStringLiteral("1"), QStringLiteral("1"));
    QMetaObject::invokeMethod(Form().ButtonAddProduct, &QPushButton::click, Qt::QueuedConnection);
    Open(FDir.File("job.vjb"));
    EXPECT_EQ(Lines(), (QStringList { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") }))
        << "the saved job held all three";
    QCoreApplication::processEvents();
    EXPECT_EQ(
        Lines(), (QStringList { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") }));
    EXPECT_TRUE(Dialogs().Boxes.empty());
    EXPECT_EQ(Dialogs().FileDialogs.size(), 2u);
}

TEST_F(JobCommands, ClosingDuringALoadStillAsks)
{
    if (RunsUnderWine())
        GTEST_SKIP() << "under Wine, close() called by the program never reaches the window: it stays shown";
    Add("P", "1", "1");
    SaveAs(FDir.File("job.vjb"));
    Dialogs().BoxAnswers = { id::No };
    QMetaObject::invokeMethod(&Form(), &QWidget::close, Qt::QueuedConnection);
    Open(FDir.File("job.vjb"));
    QCoreApplication::processEvents(); // the close comes once the load is over
    EXPECT_EQ(Messages(),
        QStringList { QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?") });
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(Lines(), QStringList { QStringLiteral("P") });
}

} // namespace
} // namespace dodediz::test
