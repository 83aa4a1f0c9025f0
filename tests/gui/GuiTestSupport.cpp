#include "GuiTestSupport.h"

#include "app/TApplication.h"
#include "platform/TInterpreterStarter.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"

#include <QLineEdit>
#include <QPushButton>

#include <QDir>
#include <QTest>

#include <cstdlib>

namespace dodediz::test {

TApplication& GuiApplication()
{
    static int argc = 1;
    static char name[] = "dodediz-gui-tests";
    static char* argv[] = { name, nullptr };
    // Headless unless the caller chose a platform; the probe children
    // inherit it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static TApplication* application = new TApplication(argc, argv);
    return *application;
}

int TFakeDialogs::MessageBox(QWidget*, const QString& text, const QString& caption, int flags)
{
    Boxes.push_back({ text, caption, flags });
    if (WhileBoxShown)
        WhileBoxShown(Boxes.back());
    if (BoxAnswers.empty())
        return 1;
    const int answer = BoxAnswers.front();
    BoxAnswers.pop_front();
    return answer;
}

QString TFakeDialogs::FileDialog(QWidget*, const TFileDialogRequest& request)
{
    FileDialogs.push_back(request);
    if (FileAnswers.empty())
        return {};
    QString answer = FileAnswers.front();
    FileAnswers.pop_front();
    return answer;
}

TWindows::TWindows()
{
    TApplication& application = GuiApplication();
    auto dialogs = std::make_unique<TFakeDialogs>();
    FDialogs = dialogs.get();
    FPrevious = application.SetDialogProvider(std::move(dialogs));
    FMain = std::make_unique<TForm1>();
    FAbout = std::make_unique<TForm2>();
    FMain->SetAboutWindow(FAbout.get());
    // The build's batch interpreter; tests that want another hand in theirs.
    const char* bin = std::getenv("DODEDIZ_BIN_DIR");
    FMain->SetBatchStarter(
        std::make_unique<TInterpreterStarter>(bin ? std::string(bin) + "/dodediz-bat" : std::string()));
    FMain->show();
    FMain->activateWindow();
    QApplication::setActiveWindow(FMain.get());
    (void)QTest::qWaitForWindowExposed(FMain.get());
}

TWindows::~TWindows()
{
    FAbout.reset();
    FMain.reset();
    GuiApplication().SetDialogProvider(std::move(FPrevious));
}

QString ScreenshotDir()
{
    const QString dir = QStringLiteral(DODEDIZ_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QString ErrorBoxTail()
{
    return QStringLiteral("\r\rPress Ok to ignore and risk data corruption.\rPress Cancel to kill the program.");
}

void WindowTest::Type(const QString& name, const QString& id, const QString& amount)
{
    Form().EditProductName->setText(name);
    Form().EditProductId->setText(id);
    Form().EditProductAmount->setText(amount);
}

void WindowTest::Add(const char* name, const char* id, const char* amount)
{
    Type(QString::fromUtf8(name), QString::fromUtf8(id), QString::fromUtf8(amount));
    Form().ButtonAddProduct->click();
}

QStringList WindowTest::Lines()
{
    QStringList lines;
    for (int i = 0; i < Form().ListBoxProducts->count(); ++i)
        lines << Form().ListBoxProducts->item(i)->text();
    return lines;
}

QStringList WindowTest::Messages()
{
    QStringList texts;
    for (const auto& box : Dialogs().Boxes)
        texts << box.Text;
    return texts;
}

void WindowTest::WaitForRun()
{
    while (Form().IsGenerating())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace dodediz::test
