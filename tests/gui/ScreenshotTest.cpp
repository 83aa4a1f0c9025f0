// Saves pictures of both windows under the build folder, to look at.
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TQtDialogProvider.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace dodediz::test {
namespace {

// The assertions return from this helper only, so after a failed picture the calling test still
// goes on to its next step, though it is already marked as failed.
void Save(QWidget& window, const QString& name)
{
    const QString path = QDir(ScreenshotDir()).filePath(name);
    const QPixmap picture = window.grab();
    // The grabbed picture is measured in device pixels and the window in logical ones, so the
    // sizes agree only at a scale factor of 1; at 2, a 400x300 window would give 800x600.
    ASSERT_EQ(picture.size(), window.size());
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
}

TEST(Screenshots, MainWindowAtStartAndWithProducts)
{
    TWindows windows;
    Save(windows.Main(), QStringLiteral("main-window.png"));

    const char* products[][3]
        = { { "Blue mug", "M-01", "12.5" }, { "Tea towel", "T-7", "6" }, { "Poster", "P", "19.95" } };
    for (const auto& product : products) {
        windows.Main().EditProductName->setText(QString::fromUtf8(product[0]));
        windows.Main().EditProductId->setText(QString::fromUtf8(product[1]));
        windows.Main().EditProductAmount->setText(QString::fromUtf8(product[2]));
        // click() emits its signal before it returns, so the fields can be overwritten in the next
        // round.
        windows.Main().ButtonAddProduct->click();
    }
    windows.Main().EditPayPalUsername->setText(QStringLiteral("seller@dodediz.example"));
    windows.Main().EditReturnUrl->setText(QStringLiteral("https://shop.dodediz.example/thanks"));
    windows.Main().EditCancelUrl->setText(QStringLiteral("https://shop.dodediz.example/cancel"));
    windows.Main().ListBoxProducts->setCurrentRow(1);
    // A product that was not added leaves fewer than three rows and ends the test before the
    // filled picture is saved.
    ASSERT_EQ(windows.Main().ListBoxProducts->count(), 3);
    Save(windows.Main(), QStringLiteral("main-window-filled.png"));
}

TEST(Screenshots, AboutWindow)
{
    TWindows windows;
    windows.About().show();
    Save(windows.About(), QStringLiteral("about-window.png"));
    windows.About().hide();
}

TEST(Screenshots, ErrorBoxAndClosingQuestion)
{
    TWindows windows;
    auto error = TQtDialogProvider::BuildMessageBox(&windows.Main(),
        ErrorBoxText(QStringLiteral("\"abc\" is an invalid float")), GuiApplication().Title(),
        mb::OkCancel | mb::IconError);
    // show() returns at once, where exec() would wait for an answer that nobody gives here. The
    // box's variable is declared after the windows and so goes out of scope before them.
    error->show();
    Save(*error, QStringLiteral("error-box.png"));
    error->hide();
    auto question = TQtDialogProvider::BuildMessageBox(&windows.Main(),
        QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?"), QStringLiteral("Exit"),
        mb::YesNo | mb::IconQuestion);
    question->show();
    Save(*question, QStringLiteral("closing-question.png"));
    question->hide();
}

} // namespace
} // namespace dodediz::test
