// The window's Payment Links against the stand-in PayPal REST API: the
// dialog, the sync while the window stays usable, the question about
// left-over links, the product list's menu and closing during a sync.
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "catalogue/TCatalogue.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TLinkSyncDriver.h"
#include "ui/TListBox.h"
#include "ui/TPayPalAppDialog.h"

#include "SellableSettings.h"
#include "TStandInPayPalApi.h"
#include "TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace dodediz::test {
namespace {

namespace fs = std::filesystem;

// Catches what the window hands to the desktop's browser.
class TBrowser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public Q_SLOTS:
    void Open(const QUrl& url) { Opened << url; }
};

class LinksWindow : public WindowTest {
protected:
    void SetUp() override { UseSellableSettings(); }

    // A job of `count` products loaded as Load Job does.
    void LoadProducts(int count)
    {
        std::string text = SellableSettingsJobFile();
        text.replace(text.find("TotalItems=-1"), 13, "TotalItems=" + std::to_string(count - 1));
        for (int i = 0; i < count; ++i) {
            text += "\r\n[Product " + std::to_string(i) + "]\r\nName=Mug " + std::to_string(i) + "\r\nId=SKU-"
                + std::to_string(i) + "\r\nAmount=" + std::to_string(5 + i % 40) + ".50\r\n";
        }
        WriteBytes(FDir.File("shop.vjb"), text);
        Form().LoadJob(FDir.File("shop.vjb"));
    }

    // Lets the event loop run, as the program's would, until `done` holds
    // (at most a minute).
    static bool RunUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

    void WaitForLinks()
    {
        ASSERT_TRUE(RunUntil([this] { return !Form().IsSyncingLinks(); }));
    }

    TPayPalAppDialog* Dialog() { return Form().LinkDriver().Dialog(); }

    // Types into the open dialog and presses OK.
    void Answer(const char* clientId, const char* secret)
    {
        ASSERT_TRUE(RunUntil([this] { return Dialog() && !Dialog()->IsChecking(); }));
        Dialog()->EditClientId->setText(QString::fromLatin1(clientId));
        Dialog()->EditSecret->setText(QString::fromLatin1(secret));
        Dialog()->Buttons->button(QDialogButtonBox::Ok)->click();
    }

    // The links file's rows of links the account holds.
    std::vector<TPaymentLinkRow> Rows() const
    {
        std::vector<TPaymentLinkRow> rows;
        for (TPaymentLinkRow& row : ReadPaymentLinksFile(FDir.Path().string())) {
            if (row.Status != DeletedLinkStatus)
                rows.push_back(std::move(row));
        }
        return rows;
    }

    // Every text the window and its children show.
    QString WindowTexts()
    {
        QString texts = Form().windowTitle();
        for (const QWidget* widget : Form().findChildren<QWidget*>()) {
            if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
                texts += edit->text();
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                texts += label->text();
        }
        return texts;
    }

    // Every byte of every file under the folder.
    static std::string FilesUnder(const fs::path& folder)
    {
        std::string bytes;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                bytes += ReadBytes(entry.path().string());
        }
        return bytes;
    }

    TempDir FDir;
    CurrentDir FHere { FDir.Path() };
    TempDir FServerDir;
    TStandInPayPalApi FPayPal { FServerDir.Path().string() };
    // No secret store answers: the dialog offers the file or this session.
    TScopedEnvironment FEnvironment { {
        { "DODEDIZ_PAYPAL_API_URL", FPayPal.Url() },
        { "SSL_CERT_FILE", FPayPal.CaFile() },
        { "DODEDIZ_PAYPAL_CLIENT_ID", std::nullopt },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", std::nullopt },
        { "DODEDIZ_SANDBOX", std::nullopt },
        { "HOME", FDir.Path().string() },
        { "XDG_CONFIG_HOME", std::nullopt },
        { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FDir.File("no-bus") },
    } };
};

// The seller who never opened a terminal: the dialog refuses a wrong
// secret and keeps the client id, takes the right one, and the first sync
// of 200 products runs while About opens and closes and job commands wait.
TEST_F(LinksWindow, TheDialogRefusedThenAcceptedAndEveryProductGetsItsLinkWhileTheWindowAnswers)
{
    LoadProducts(200);
    FPayPal.Control(R"({"delay_ms": 50})");
    Form().ButtonPaymentLinks->click();
    ASSERT_TRUE(RunUntil([this] { return Dialog() != nullptr; }));
    EXPECT_EQ(Dialog()->windowTitle(), QStringLiteral("PayPal REST app"));
    EXPECT_TRUE(Dialog()->LabelEnvironment->text().contains(QStringLiteral("PayPal's live site")));
    EXPECT_TRUE(Dialog()->LabelStore->text().startsWith(QStringLiteral("No secret store answers")))
        << Dialog()->LabelStore->text().toStdString();
    EXPECT_FALSE(Dialog()->RadioFile->isHidden());
    EXPECT_EQ(Dialog()->EditSecret->echoMode(), QLineEdit::Password);

    Answer(TStandInPayPalApi::ClientId, "not-the-secret");
    ASSERT_TRUE(RunUntil([this] { return !Dialog()->IsChecking(); }));
    const QString refusal = Dialog()->LabelRefusal->text();
    EXPECT_TRUE(refusal.contains(QStringLiteral("401 invalid_client: Client Authentication failed")))
        << refusal.toStdString();
    EXPECT_EQ(Dialog()->EditClientId->text(), QString::fromLatin1(TStandInPayPalApi::ClientId));
    EXPECT_EQ(Dialog()->EditSecret->text(), QString());
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_EQ(FPayPal.Counts().count("list"), 0u) << "nothing was asked with a refused secret";

    Dialog()->RadioSession->setChecked(true);
    Answer(TStandInPayPalApi::ClientId, TStandInPayPalApi::ClientSecret);
    ASSERT_TRUE(RunUntil([this] { return Dialog() == nullptr; }));

    // While the calls run: About opens and closes, the caption counts, and
    // every job command waits with the message of its own.
    ASSERT_TRUE(RunUntil([&] { return Form().windowTitle().contains(QStringLiteral(" of 200 links")); }));
    EXPECT_TRUE(Form().windowTitle().startsWith(QStringLiteral("Dodediz GUI - ")));
    bool aboutShown = false;
    bool syncingWhileAbout = false;
    QTimer::singleShot(0, &Form(), [&] {
        QTimer::singleShot(200, &About(), [&] {
            aboutShown = About().isVisible();
            syncingWhileAbout = Form().IsSyncingLinks();
            About().accept();
        });
        Form().ButtonAbout->click();
    });
    ASSERT_TRUE(RunUntil([&] { return aboutShown; }));
    EXPECT_TRUE(syncingWhileAbout);
    Form().ButtonAddProduct->click();
    Form().ButtonLoadJob->click();
    Form().ButtonGenerateBuyNowButtons->click();
    Form().ButtonPaymentLinks->click();
    EXPECT_TRUE(Form().IsSyncingLinks());
    WaitForLinks();

    const QString wait = QStringLiteral("Please wait until the Payment Links are made");
    EXPECT_EQ(Messages(),
        (QStringList { wait, wait, wait, wait,
            QStringLiteral("made 200, changed 0, unchanged 0, deleted 0\rPayPal's live site, with the REST app from "
                           "this session.\r\rindex.html: 200 products, 200 with a Payment Link, 0 with a Buy Now "
                           "button, 0 that cannot be bought yet") }));
    EXPECT_TRUE(IsOurCataloguePage(ReadBytes(FDir.File("index.html"))));
    EXPECT_TRUE(Dialogs().FileDialogs.empty()) << "Load Job did not open its dialog";
    EXPECT_EQ(Form().GetJob().ProductCount(), 200);
    ASSERT_EQ(Rows().size(), 200u);
    for (int i = 0; i < 200; i += 37)
        EXPECT_EQ(FPayPal.LinksOf("SKU-" + std::to_string(i)), 1) << i;
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Dodediz GUI"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A second sync in the same session asks nothing and changes nothing.
    Form().ButtonPaymentLinks->click();
    WaitForLinks();
    EXPECT_EQ(Messages().back(),
        QStringLiteral("made 0, changed 0, unchanged 200, deleted 0\rPayPal's live site, with the REST app from "
                       "this session.\r\rindex.html: 200 products, 200 with a Payment Link, 0 with a Buy Now button, "
                       "0 that cannot be bought yet"));

    // The secret is in no text of the window and no file of the folder.
    const std::string secret = TStandInPayPalApi::ClientSecret;
    EXPECT_FALSE(WindowTexts().contains(QString::fromLatin1(secret)));
    EXPECT_EQ(FilesUnder(FDir.Path()).find(secret), std::string::npos);
    for (const QString& message : Messages())
        EXPECT_FALSE(message.contains(QString::fromLatin1(secret)));
}

// Kept in the credentials file when no store answers: a later sync finds
// it there and changes what was edited in the window.
TEST_F(LinksWindow, CredentialsKeptInTheFileServeTheNextSyncWithoutTheDialog)
{
    LoadProducts(3);
    Form().ButtonPaymentLinks->click();
    ASSERT_TRUE(RunUntil([this] { return Dialog() != nullptr; }));
    Dialog()->RadioFile->setChecked(true);
    Answer(TStandInPayPalApi::ClientId, TStandInPayPalApi::ClientSecret);
    WaitForLinks();
    const std::string file = FDir.File(".config/dodediz/paypal-credentials");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_TRUE(Messages().back().contains(QStringLiteral("with the REST app from ") + QString::fromStdString(file)
        + QStringLiteral(".\r\rindex.html: 3 products, 3 with a Payment Link")))
        << Messages().back().toStdString();

    // A product changed in the window: the next sync changes its link, with
    // the file's credentials and no dialog.
    Form().ListBoxProducts->SetItemIndex(1);
    Type(QStringLiteral("Mug 1"), QStringLiteral("SKU-1"), QStringLiteral("7.25"));
    Form().ButtonEditProduct->click();
    Form().ButtonPaymentLinks->click();
    EXPECT_EQ(Dialog(), nullptr);
    WaitForLinks();
    EXPECT_TRUE(Messages().back().startsWith(QStringLiteral("made 0, changed 1, unchanged 2, deleted 0\r")));
    EXPECT_EQ(Rows()[1].Amount, "7.25");
}

// The final box names each product PayPal's rules refuse, and says when
// the settings shown are not the ones the links were made with.
TEST_F(LinksWindow, TheFinalBoxNamesRefusedProductsAndSettingsNotSaved)
{
    const TScopedEnvironment credentials { { { "DODEDIZ_PAYPAL_CLIENT_ID", TStandInPayPalApi::ClientId },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", TStandInPayPalApi::ClientSecret } } };
    LoadProducts(2);
    Add("Free", "F1", "0");
    Form().EditReturnUrl->setText(QStringLiteral("https://example.com/typed-but-not-saved"));
    Form().ButtonPaymentLinks->click();
    WaitForLinks();
    EXPECT_EQ(Messages(),
        QStringList { QStringLiteral("made 2, changed 0, unchanged 0, deleted 0\r"
                                     "PayPal's live site, with the REST app from DODEDIZ_PAYPAL_CLIENT_SECRET.\r\r"
                                     "\"Free\" (F1): amount 0 is not above zero: no link is made or changed for it\r\r"
                                     "index.html: 3 products, 2 with a Payment Link, 0 with a Buy Now button, 1 that "
                                     "cannot be bought yet\r\r")
            + QString::fromLatin1(TForm1::UnsavedLinksLine) });
    // Made with the settings of the load, not the address typed.
    EXPECT_EQ(FPayPal.ResourcesJson().find("typed-but-not-saved"), std::string::npos);
}

// The Payment Links button's menu changes the REST app, checked with
// PayPal as a sync's is, and forgets it.
TEST_F(LinksWindow, TheButtonsMenuChangesAndForgetsTheRestApp)
{
    QMenu* menu = Form().ShowLinksMenu(Form().ButtonPaymentLinks->mapToGlobal(QPoint(5, 5)));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Change the PayPal REST app..."));
    menu->actions()[0]->trigger();
    menu->hide();
    ASSERT_TRUE(RunUntil([this] { return Dialog() != nullptr; }));
    Dialog()->RadioFile->setChecked(true);
    Answer(TStandInPayPalApi::ClientId, TStandInPayPalApi::ClientSecret);
    WaitForLinks();
    const std::string file = FDir.File(".config/dodediz/paypal-credentials");
    EXPECT_EQ(Messages(),
        QStringList { QStringLiteral("PayPal took the client id standin-client; kept in %1 for PayPal's live site")
                          .arg(QString::fromStdString(file)) });
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(FPayPal.Counts().count("create"), 0u) << "no link was made";

    menu = Form().ShowLinksMenu(Form().ButtonPaymentLinks->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Forget the PayPal REST app"));
    menu->actions()[1]->trigger();
    menu->hide();
    WaitForLinks();
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages()[1],
        QStringLiteral("No secret store answers on this desktop session (no session bus): nothing was removed.\r\r"
                       "The credentials file \"%1\" is still there: delete it yourself if it should go too.")
            .arg(QString::fromStdString(file)));
}

// Links left over are deleted only when the seller says Yes; the question
// comes once, after the account's list was read and before any change.
TEST_F(LinksWindow, LeftOverLinksAreDeletedOnlyWhenTheSellerSaysYes)
{
    const TScopedEnvironment credentials { { { "DODEDIZ_PAYPAL_CLIENT_ID", TStandInPayPalApi::ClientId },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", TStandInPayPalApi::ClientSecret } } };
    LoadProducts(4);
    Form().ButtonPaymentLinks->click();
    WaitForLinks();
    ASSERT_EQ(Rows().size(), 4u);
    // One product leaves the job, and another gets a second link elsewhere.
    Form().ListBoxProducts->SetItemIndex(3);
    Form().ButtonDeleteProduct->click();
    FPayPal.AddLink("SKU-0", "Mug 0", "5.50");
    const QString question = QStringLiteral("1 Payment Link sells a product that is no longer in the job, and 1 is "
                                            "a second link of a product. Delete them at PayPal?");

    struct Case {
        int answer;
        const char* summary;
        int linksOfSku0;
        int linksOfSku3;
    };
    const Case cases[] = {
        { id::No, "made 0, changed 0, unchanged 3, deleted 0", 2, 1 },
        { id::Yes, "made 0, changed 0, unchanged 3, deleted 2", 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == id::Yes ? "Yes" : "No");
        Dialogs().Boxes.clear();
        Dialogs().BoxAnswers = { c.answer };
        std::map<std::string, int> countsAtQuestion;
        Dialogs().WhileBoxShown = [&](const TFakeDialogs::TBox& box) {
            if (box.Text == question)
                countsAtQuestion = FPayPal.Counts();
        };
        FPayPal.Control(R"({"clear_counts": true})");
        Form().ButtonPaymentLinks->click();
        WaitForLinks();
        ASSERT_EQ(Messages().size(), 2);
        EXPECT_EQ(Messages()[0], question);
        EXPECT_EQ(Dialogs().Boxes[0].Flags, mb::YesNo | mb::IconQuestion);
        EXPECT_TRUE(Messages()[1].startsWith(QString::fromLatin1(c.summary))) << Messages()[1].toStdString();
        EXPECT_EQ(countsAtQuestion.count("delete") + countsAtQuestion.count("create"), 0u)
            << "nothing changed before the answer";
        EXPECT_EQ(FPayPal.LinksOf("SKU-0"), c.linksOfSku0);
        EXPECT_EQ(FPayPal.LinksOf("SKU-3"), c.linksOfSku3);
    }
    Dialogs().WhileBoxShown = nullptr;
    EXPECT_EQ(Rows().size(), 3u);
}

// The product list's menu copies and opens the selected product's link,
// and offers neither for a product whose link no longer matches it.
TEST_F(LinksWindow, TheProductMenuCopiesAndOpensTheLinkOfTheSelectedProductOnly)
{
    const TScopedEnvironment credentials { { { "DODEDIZ_PAYPAL_CLIENT_ID", TStandInPayPalApi::ClientId },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", TStandInPayPalApi::ClientSecret } } };
    LoadProducts(3);
    Form().ButtonPaymentLinks->click();
    WaitForLinks();
    TBrowser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
    const auto actions = [this](int product) {
        Form().ListBoxProducts->SetItemIndex(product);
        QMenu* menu = Form().ShowProductMenu(Form().ListBoxProducts->mapToGlobal(QPoint(5, 5)));
        QList<QAction*> list = menu->actions();
        EXPECT_EQ(list.size(), 2);
        EXPECT_EQ(list.value(0)->text(), QStringLiteral("Copy Payment Link"));
        EXPECT_EQ(list.value(1)->text(), QStringLiteral("Open Payment Link"));
        menu->hide();
        return list;
    };

    QList<QAction*> menu = actions(2);
    ASSERT_TRUE(menu[0]->isEnabled());
    menu[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Rows()[2].PaymentLink);
    menu[1]->trigger();
    ASSERT_EQ(browser.Opened.size(), 1);
    EXPECT_EQ(browser.Opened[0].toString().toStdString(), Rows()[2].PaymentLink);

    // The Menu key's event opens the same menu.
    const QPoint inside(5, 5);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, inside, Form().ListBoxProducts->viewport()->mapToGlobal(inside));
    QApplication::sendEvent(Form().ListBoxProducts->viewport(), &key);
    auto* shown = Form().findChild<QMenu*>(QStringLiteral("ProductMenu"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    shown->hide();

    // A price changed since the sync: its link sells something else.
    Form().ListBoxProducts->SetItemIndex(0);
    Type(QStringLiteral("Mug 0"), QStringLiteral("SKU-0"), QStringLiteral("99"));
    Form().ButtonEditProduct->click();
    menu = actions(0);
    EXPECT_FALSE(menu[0]->isEnabled());
    EXPECT_FALSE(menu[1]->isEnabled());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// Closing during a sync asks as usual; Yes cuts the calls off, the window
// closes within two seconds, and the links file stays whole: a later run
// makes each missing link once.
TEST_F(LinksWindow, ClosingDuringASyncStopsItSoonAndLeavesAWholeLinksFile)
{
    if (RunsUnderWine())
        GTEST_SKIP() << "under Wine, close() called by the program never reaches the window";
    const TScopedEnvironment credentials { { { "DODEDIZ_PAYPAL_CLIENT_ID", TStandInPayPalApi::ClientId },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", TStandInPayPalApi::ClientSecret } } };
    LoadProducts(300);
    FPayPal.Control(R"({"delay_ms": 50})");
    Form().ButtonPaymentLinks->click();
    // Calls have ended, and many are still to come.
    ASSERT_TRUE(RunUntil([this] {
        const QString title = Form().windowTitle();
        return title.contains(QStringLiteral(" of 300 links")) && !title.contains(QStringLiteral(" - 0 of "));
    }));
    Dialogs().BoxAnswers = { id::Yes };
    const auto closing = std::chrono::steady_clock::now();
    Form().close();
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_FALSE(Form().IsSyncingLinks());
    EXPECT_LT(closed - closing, std::chrono::seconds(2));
    EXPECT_EQ(Messages(),
        QStringList { QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?") });
    // A links file, when there is one, is whole.
    if (fs::exists(FDir.File("payment-links.csv"))) {
        EXPECT_NO_THROW(Rows());
    }
    EXPECT_LT(FPayPal.Counts()["create"], 300) << "the calls stopped";

    FPayPal.Control(R"({"delay_ms": 0})");
    const TRunResult again = RunProgram({ BinDir() + "/dodediz-job", "links", "shop.vjb" }, FDir.Path().string(),
        { { "DODEDIZ_PAYPAL_CLIENT_ID", TStandInPayPalApi::ClientId },
            { "DODEDIZ_PAYPAL_CLIENT_SECRET", TStandInPayPalApi::ClientSecret } });
    ASSERT_EQ(again.ExitCode, 0) << again.Err;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(FPayPal.LinksOf("SKU-" + std::to_string(i)), 1) << i;
}

} // namespace
} // namespace dodediz::test

#include "PaymentLinksWindowTest.moc"
