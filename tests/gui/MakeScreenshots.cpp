// Saves pictures of both windows (also at a 14-point desktop font and on a
// dark palette) and the two boxes into a folder, to look
// at (scripts/make-screenshots.sh). Exits non-zero when a picture cannot be
// made or saved.
//
//   dodediz-screenshots FOLDER
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TQtDialogProvider.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"
#include "ui/TPayPalAppDialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>

#include <cstdio>

namespace dodediz::test {
namespace {

// Renders the program's windows and boxes into PNG files in the folder named on the command line.
// main passes one TPictures through the scene functions, which build fresh windows, bring them
// into the wanted state and hand them to Save. A picture that fails is counted rather than ending
// the run, so the exit code speaks for all the scenes together. The scenes share one application
// object, so a font or palette set for one has to be put back before the next.
class TPictures {
public:
    explicit TPictures(QString folder)
        : FFolder(std::move(folder))
    {
    }

    void Save(QWidget& window, const QString& name)
    {
        const QString path = QDir(FFolder).filePath(name);
        const QPixmap picture = window.grab();
        // grab() gives a picture in device pixels while size() is in logical ones, so the two
        // agree at a scale factor of 1: a 400 by 300 window at factor 2 yields 800 by 600 and
        // counts as a failure. The size is tested first, so a picture of the wrong size is not
        // written.
        if (picture.size() != window.size() || !picture.save(path, "PNG")) {
            std::fprintf(stderr, "dodediz-screenshots: cannot save %s\n", qPrintable(path));
            ++FFailures;
        }
    }
    int Failures() const { return FFailures; }

private:
    QString FFolder;
    int FFailures = 0;
};

void MainWindowAtStartAndWithProducts(TPictures& pictures)
{
    TWindows windows;
    pictures.Save(windows.Main(), QStringLiteral("main-window.png"));

    const char* products[][3]
        = { { "Blue mug", "M-01", "12.5" }, { "Tea towel", "T-7", "6" }, { "Poster", "P", "19.95" } };
    // Each product goes in through the edits and the button, as a seller would add it. click()
    // runs the button's handler before it returns, so the next round can overwrite the edits.
    for (const auto& product : products) {
        windows.Main().EditProductName->setText(QString::fromUtf8(product[0]));
        windows.Main().EditProductId->setText(QString::fromUtf8(product[1]));
        windows.Main().EditProductAmount->setText(QString::fromUtf8(product[2]));
        windows.Main().ButtonAddProduct->click();
    }
    windows.Main().EditPayPalUsername->setText(QStringLiteral("seller@dodediz.example"));
    windows.Main().EditReturnUrl->setText(QStringLiteral("https://shop.dodediz.example/thanks"));
    windows.Main().EditCancelUrl->setText(QStringLiteral("https://shop.dodediz.example/cancel"));
    windows.Main().ListBoxProducts->setCurrentRow(1);
    pictures.Save(windows.Main(), QStringLiteral("main-window-filled.png"));
}

void AboutWindow(TPictures& pictures)
{
    TWindows windows;
    windows.About().show();
    pictures.Save(windows.About(), QStringLiteral("about-window.png"));
    windows.About().hide();
}

void ErrorBoxAndClosingQuestion(TPictures& pictures)
{
    TWindows windows;
    auto error = TQtDialogProvider::BuildMessageBox(&windows.Main(),
        ErrorBoxText(QStringLiteral("\"abc\" is an invalid float")), GuiApplication().Title(),
        mb::OkCancel | mb::IconError);
    // show() returns at once, where exec() would wait for an answer that nobody gives here.
    error->show();
    pictures.Save(*error, QStringLiteral("error-box.png"));
    error->hide();
    auto question = TQtDialogProvider::BuildMessageBox(&windows.Main(),
        QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?"), QStringLiteral("Exit"),
        mb::YesNo | mb::IconQuestion);
    question->show();
    pictures.Save(*question, QStringLiteral("closing-question.png"));
    question->hide();
}

// Both windows at a seller's larger desktop font and on a dark palette.
void LargeFontAndDarkPalette(TPictures& pictures)
{
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPointSize(14);
    // Set before the windows are built, so that they are laid out with the large font from the
    // start; the inner block destroys them before the font changes back.
    QApplication::setFont(large);
    {
        TWindows windows;
        pictures.Save(windows.Main(), QStringLiteral("main-window-14pt.png"));
        windows.About().show();
        pictures.Save(windows.About(), QStringLiteral("about-window-14pt.png"));
        windows.About().hide();
    }
    // Without this the dark pictures below would be in 14 points too.
    QApplication::setFont(desktop);

    const QPalette previous = QApplication::palette();
    const QPalette dark = DarkPalette();
    QApplication::setPalette(dark);
    {
        TWindows windows;
        windows.Main().EditPayPalUsername->setText(QStringLiteral("seller@dodediz.example"));
        pictures.Save(windows.Main(), QStringLiteral("main-window-dark.png"));
        windows.About().show();
        pictures.Save(windows.About(), QStringLiteral("about-window-dark.png"));
        windows.About().hide();
    }
    // The dialogs pictured after this scene would otherwise be dark.
    QApplication::setPalette(previous);
}

// The "PayPal REST app" dialog where the store answers, and where none
// does, after PayPal refused a secret.
void PayPalAppDialog(TPictures& pictures)
{
    TWindows windows;
    // The empty third argument stands for a store that answers; noStore below passes the reason
    // why none does.
    TPayPalAppDialog withStore(&windows.Main(), QStringLiteral("PayPal's live site"), QString(),
        QStringLiteral("/home/seller/.config/dodediz/paypal-credentials"));
    withStore.show();
    pictures.Save(withStore, QStringLiteral("paypal-app-dialog.png"));
    TPayPalAppDialog noStore(&windows.Main(), QStringLiteral("PayPal's sandbox"),
        QStringLiteral("no secret store answers on this desktop session (no session bus)"),
        QStringLiteral("/home/seller/.config/dodediz/paypal-credentials-sandbox"), QStringLiteral("AbCdEf123"));
    noStore.show();
    noStore.ShowRefusal(QStringLiteral("PayPal refused the client id and secret from the dialog (PayPal answered 401 "
                                       "invalid_client: Client Authentication failed (debug_id 5a3e1b7c9d2f0))"));
    pictures.Save(noStore, QStringLiteral("paypal-app-dialog-no-store.png"));
}

} // namespace
} // namespace dodediz::test

int main(int argc, char* argv[])
{
    using namespace dodediz::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: dodediz-screenshots FOLDER\n");
        return 2;
    }
    // Qt needs its application object before the first widget or pixmap, so this call comes ahead
    // of the scenes; its result is not used here.
    GuiApplication();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath() makes missing parent folders too and succeeds when the folder is already there, so
    // a second run replaces the pictures of the first.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "dodediz-screenshots: cannot make the folder %s\n", argv[1]);
        return 1;
    }
    TPictures pictures(folder);
    MainWindowAtStartAndWithProducts(pictures);
    AboutWindow(pictures);
    ErrorBoxAndClosingQuestion(pictures);
    LargeFontAndDarkPalette(pictures);
    PayPalAppDialog(pictures);
    return pictures.Failures() == 0 ? 0 : 1;
}
