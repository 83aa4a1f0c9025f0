// A stand-in for dodediz-gui that the tests start as a child process. It is
// the program's own start-up (application object, both windows, message
// loop) with every message box answered from the command line and written to
// standard output, and one scenario run inside the message loop:
//
//   dodediz-gui-probe SCENARIO [ANSWER...]
//
// "generate-close" runs Generate Buy Now Buttons in the working directory
// with the batch interpreter of DODEDIZ_BIN_DIR and closes the window while
// the batch runs.
//
// Output lines: "BOX|<flags>|<caption>|<text, carriage returns as \r>", the
// scenario's own markers, and "END" when the program ended normally. The
// scenario "first-paint" serves bench/gui-startup.sh.
#include "app/TApplication.h"
#include "app/TDialogProvider.h"
#include "base/EDodedizError.h"
#include "job/TProject.h"
#ifdef _WIN32
#include "platform/DefaultBatchStarter.h"
#else
#include "platform/posix/TInterpreterStarter.h"
#endif
#include "ui/RunMainWindow.h"
#include "ui/TForm1.h"
#include "ui/TListBox.h"

#include "SellableSettings.h"
#include "TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

using namespace dodediz;

class TPrintingDialogs : public TDialogProvider {
public:
    std::deque<int> Answers;
    std::function<void()> WhileShown;

    int MessageBox(QWidget*, const QString& text, const QString& caption, int flags) override
    {
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        std::printf("BOX|%d|%s|%s\n", flags, caption.toUtf8().constData(), shown.toUtf8().constData());
        std::fflush(stdout);
        if (WhileShown) {
            auto once = std::move(WhileShown);
            WhileShown = nullptr;
            once();
        }
        if (Answers.empty())
            return 1;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    QString FileDialog(QWidget*, const TFileDialogRequest&) override { return {}; }
};

void Mark(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Reports the wall-clock time at which the main window was first painted,
// then, after two idle seconds, the resident memory, and ends the program.
class TFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!FDone && event->type() == QEvent::Paint && qobject_cast<TForm1*>(watched)) {
            FDone = true;
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            Mark("FIRST-PAINT-NS " + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            QTimer::singleShot(2000, this, [] {
                QFile status(QStringLiteral("/proc/self/status"));
                if (status.open(QIODevice::ReadOnly)) {
                    for (const QByteArray& line : status.readAll().split('\n')) {
                        if (line.startsWith("VmRSS:"))
                            Mark("IDLE-" + line.simplified().toStdString());
                    }
                }
                TApplication::Instance()->Terminate();
            });
        }
        return false;
    }

private:
    bool FDone = false;
};

void AddProductWithAmount(TForm1& form, const char* amount)
{
    form.EditProductName->setText(QStringLiteral("A"));
    form.EditProductId->setText(QStringLiteral("1"));
    form.EditProductAmount->setText(QString::fromUtf8(amount));
    form.ButtonAddProduct->click();
}

// The build's batch interpreter, for a working folder the test prepared;
// on Windows the shell and cmd.exe, as the program starts the batch.
std::unique_ptr<IBatchStarter> BatchStarter()
{
#ifdef _WIN32
    return MakeDefaultBatchStarter();
#else
    return std::make_unique<TInterpreterStarter>(test::BatchInterpreter());
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const std::string scenario = argv[1];
    auto dialogs = std::make_unique<TPrintingDialogs>();
    for (int i = 2; i < argc; ++i)
        dialogs->Answers.push_back(std::stoi(argv[i]));
    TPrintingDialogs& boxes = *dialogs;
    application.SetDialogProvider(std::move(dialogs));

    TFirstPaint firstPaint;
    if (scenario == "first-paint")
        application.installEventFilter(&firstPaint);

    auto starter = BatchStarter();
    const int code = RunMainWindow(application, std::move(starter), [&](TForm1& form) {
        if (scenario == "first-paint") {
            return; // ends by itself
        } else if (scenario == "add-abc") {
            AddProductWithAmount(form, "abc");
            Mark("AFTER lines=" + std::to_string(form.ListBoxProducts->count()));
        } else if (scenario == "second-error") {
            // An error arising while the box of the first one is shown.
            boxes.WhileShown = [&application] {
                application.RunHandler([] { throw EDodedizError("Second error"); });
                Mark("SECOND-RETURNED");
            };
            AddProductWithAmount(form, "abc");
            Mark("AFTER");
        } else if (scenario == "message") {
            form.ButtonEditProduct->click();
            Mark("AFTER");
        } else if (scenario == "close") {
            form.close();
            Mark(std::string("AFTER-CLOSE visible=") + (form.isVisible() ? "1" : "0"));
        } else if (scenario == "generate-close") {
            // Closing the window while the batch runs, of a job PayPal takes.
            dodediz::test::WriteBytes("settings.vjb", dodediz::test::SellableSettingsJobFile());
            form.LoadJob("settings.vjb");
            form.EditProductName->setText(QStringLiteral("Mug"));
            form.EditProductId->setText(QStringLiteral("M1"));
            form.EditProductAmount->setText(QStringLiteral("5"));
            form.ButtonAddProduct->click();
            QTimer::singleShot(300, &form, [&form] { form.close(); });
            QObject::connect(&form, &TForm1::GenerationEnded, &form, [&application] {
                Mark("AFTER-GENERATE");
                if (!application.GetTerminated())
                    application.Terminate();
            });
            form.ButtonGenerateBuyNowButtons->click();
            return; // the run's end ends the program
        } else if (scenario == "error-after-terminate") {
            application.Terminate();
            application.RunHandler([] { throw EDodedizError("Too late"); });
            Mark("AFTER");
        } else {
            Mark("UNKNOWN-SCENARIO");
        }
        if (!application.GetTerminated())
            application.Terminate();
    });
    Mark("END");
    return code;
}
