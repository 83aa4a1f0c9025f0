#include "app/TApplication.h"

#include "app/MessageBoxFlags.h"
#include "app/TQtDialogProvider.h"
#include "base/EDodedizError.h"
#include "base/Utf8Text.h"

#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace dodediz {

namespace {

const char* const UnknownError = "Unknown error";
const QChar Ellipsis(0x2026);

// A message as text for a box. Only its start can be shown, so a message of
// megabytes (a value from a job file) is not converted whole.
QString BoxTextOf(std::string_view message)
{
    message = Utf8Prefix(message, MaxUtf8CharBytes * (static_cast<std::size_t>(MaxBoxTextLength) + 1));
    return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

// The message of the exception being handled, for the error display.
QString CurrentErrorMessage() noexcept
{
    try {
        throw;
    } catch (const EDodedizError& error) {
        return BoxTextOf(error.Message());
    } catch (const std::exception& error) {
        return BoxTextOf(error.what());
    } catch (...) {
        return QString::fromLatin1(UnknownError);
    }
}

} // namespace

QString BoundedText(const QString& text)
{
    qsizetype end = text.size();
    int lines = 1;
    for (qsizetype i = 0; i < text.size() && i < MaxBoxTextLength; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && !(i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')))) {
            if (++lines > MaxBoxTextLines) {
                // Cut before the whole line end, CR LF included.
                end = c == QLatin1Char('\n') && i > 0 && text[i - 1] == QLatin1Char('\r') ? i - 1 : i;
                break;
            }
        }
    }
    if (end == text.size() && text.size() <= MaxBoxTextLength)
        return text;
    return text.left(std::min(end, MaxBoxTextLength - 1)) + Ellipsis;
}

QString ErrorBoxText(const QString& message)
{
    QString text = BoundedText(message);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(Ellipsis))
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
    // The desktop entry's name: a window started from a terminal groups with
    // the menu's launcher and shows its icon.
    setDesktopFileName(QStringLiteral("dodediz"));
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
    } catch (...) {
        HandleException(CurrentErrorMessage());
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
    int answer = id::Cancel;
    try {
        answer = FDialogs->MessageBox(activeWindow(), ErrorBoxText(message), FTitle, mb::OkCancel | mb::IconError);
    } catch (...) {
        // The box itself failed: treated as the user's Cancel.
    }
    if (answer != id::Ok)
        Halt(0);
    FBusy = false;
}

void TApplication::ShowMessage(const QString& text)
{
    FDialogs->MessageBox(activeWindow(), BoundedText(text), FTitle, mb::Ok | mb::IconInformation);
}

int TApplication::MessageBox(const QString& text, const QString& caption, int flags)
{
    return FDialogs->MessageBox(activeWindow(), BoundedText(text), caption, flags);
}

void TApplication::Terminate()
{
    FTerminated = true;
    Q_EMIT Terminating();
    // exit(), not quit(): quit() would ask every window to close again.
    QCoreApplication::exit(0);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(CurrentErrorMessage());
    }
    return false;
}

void TApplication::Halt(int exitCode)
{
    // Nobody is left to tell that the flush failed: the exit code stands.
    (void)std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace dodediz
