#include "app/TApplication.h"

#include "app/MessageBoxFlags.h"
#include "app/TQtDialogProvider.h"
#include "job/EDodedizError.h"

#include <QFileInfo>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace dodediz {

namespace {

const char* const kUnknownError = "Unknown error";

QString MessageOf(const EDodedizError& error)
{
    const std::string& message = error.Message();
    return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

} // namespace

QString ErrorBoxText(const QString& message)
{
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\r\rPress Ok to ignore and risk data corruption.\rPress Cancel to kill the program.");
}

QString TitleFromExecutable(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , FTitle(TitleFromExecutable(applicationFilePath()))
    , FDialogs(std::make_unique<TQtDialogProvider>())
{
    // The main window's closing ends the program, after its own question;
    // Qt must not end it behind the window's back.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() = default;

TApplication* TApplication::Instance()
{
    return static_cast<TApplication*>(QCoreApplication::instance());
}

std::unique_ptr<TDialogProvider> TApplication::SetDialogProvider(std::unique_ptr<TDialogProvider> provider)
{
    std::swap(FDialogs, provider);
    return provider;
}

void TApplication::RunHandler(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const EDodedizError& error) {
        HandleException(MessageOf(error));
    } catch (const std::exception& error) {
        HandleException(QString::fromUtf8(error.what()));
    } catch (...) {
        HandleException(QString::fromLatin1(kUnknownError));
    }
}

void TApplication::HandleException(const QString& message) noexcept
{
    // A second error while the box of the first one is shown: nothing can be
    // trusted any more.
    if (FBusy)
        Halt(0);
    // The program is ending already; the error has nobody left to tell.
    if (FTerminated)
        return;

    FBusy = true;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (!FSilenced) {
        int answer = id::Cancel;
        try {
            answer = FDialogs->MessageBox(activeWindow(), ErrorBoxText(message), FTitle, mb::OkCancel | mb::IconError);
        } catch (...) {
            // The box itself failed: treated as the user's Cancel.
        }
        if (answer != id::Ok) {
            FSilenced = true;
            Halt(0);
        }
    }
    FBusy = false;
}

void TApplication::ShowMessage(const QString& text)
{
    FDialogs->MessageBox(activeWindow(), text, FTitle, mb::Ok | mb::IconInformation);
}

int TApplication::MessageBox(const QString& text, const QString& caption, int flags)
{
    return FDialogs->MessageBox(activeWindow(), text, caption, flags);
}

void TApplication::ProcessMessages()
{
    processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate()
{
    FTerminated = true;
    // exit(), not quit(): quit() would ask every window to close again.
    QCoreApplication::exit(0);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EDodedizError& error) {
        HandleException(MessageOf(error));
    } catch (const std::exception& error) {
        HandleException(QString::fromUtf8(error.what()));
    } catch (...) {
        HandleException(QString::fromLatin1(kUnknownError));
    }
    return false;
}

void TApplication::Halt(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace dodediz
