/*
 * Stands in for the user so that window tests run without anyone at the screen. One application
 * object serves the whole process, while each TWindows builds a fresh main and about window and
 * swaps in a dialog provider that records what it is asked and replies from queues. WindowTest
 * then works the real fields and buttons, and reads back the list and the recorded boxes. A
 * generation run goes on after the click returns, so results are read only after WaitForRun().
 */
#include "GuiTestSupport.h"

#include "app/TApplication.h"
#include "platform/DefaultBatchStarter.h"
#include "platform/posix/TInterpreterStarter.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TListBox.h"

#include "SellableSettings.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>

#include <QTest>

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
    // Created after the platform variable is set, because Qt reads it while the application object
    // is constructed. It is never deleted, so the arguments above are static too.
    static TApplication* application = new TApplication(argc, argv);
    return *application;
}

int TFakeDialogs::MessageBox(QWidget*, const QString& text, const QString& caption, int flags)
{
    Boxes.push_back({ text, caption, flags });
    // The box is recorded before the hook runs, and its answer is taken afterwards: a box opened
    // from inside the hook uses up the front answer first.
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
    // The application owns the provider from the next line on; this plain pointer is good only
    // until the destructor puts the previous one back.
    FDialogs = dialogs.get();
    FPrevious = application.SetDialogProvider(std::move(dialogs));
    FMain = std::make_unique<TForm1>();
    FAbout = std::make_unique<TForm2>();
    FMain->SetAboutWindow(FAbout.get());
    // The build's batch interpreter (on Windows the shell and cmd.exe);
    // tests that want another hand in theirs.
#ifdef _WIN32
    FMain->SetBatchStarter(MakeDefaultBatchStarter());
#else
    FMain->SetBatchStarter(std::make_unique<TInterpreterStarter>(BatchInterpreter()));
#endif
    FMain->show();
    FMain->activateWindow();
    QApplication::setActiveWindow(FMain.get());
    (void)QTest::qWaitForWindowExposed(FMain.get());
}

TWindows::~TWindows()
{
    // Both windows go while the recording provider is still installed, so a box raised by their
    // destruction would still reach it.
    FAbout.reset();
    FMain.reset();
    GuiApplication().SetDialogProvider(std::move(FPrevious));
}

QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    return dark;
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

void WindowTest::UseSellableSettings()
{
    // Loaded from a job file of no products, as a seller's settings are.
    const TempDir dir;
    WriteBytes(dir.File("settings.vjb"), SellableSettingsJobFile());
    Form().LoadJob(dir.File("settings.vjb"));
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
    // Sleeps until an event arrives instead of spinning. Returns at once when no run is under way,
    // and sets no time limit of its own.
    while (Form().IsGenerating())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace dodediz::test
