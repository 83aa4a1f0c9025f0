#pragma once

#include <QApplication>

#include <functional>
#include <memory>

namespace dodediz {

class TDialogProvider;

// The application object: the message loop with its error trap, the error
// display, the message boxes and the terminate flag. Every handler of the
// windows runs through RunHandler, so no exception ever enters Qt.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* Instance();

    // The executable's file name without its extension. The program sets no
    // title of its own, so this is the caption of every message box.
    const QString& Title() const { return FTitle; }

    // Runs one handler. An error that escapes it goes to HandleException;
    // nothing is thrown out of this call.
    void RunHandler(const std::function<void()>& handler) noexcept;

    // The error display for an error that a handler did not catch. Returns
    // when the user chose to go on; ends the process when the user chose
    // Cancel or closed the box, or when a second error arrives meanwhile.
    void HandleException(const QString& message) noexcept;

    // A box with the text, the information icon and one OK button.
    void ShowMessage(const QString& text);
    // A box with the text, caption and Windows message-box flags; returns the
    // Windows number of the button pressed (6 for Yes, 7 for No...).
    int MessageBox(const QString& text, const QString& caption, int flags);

    // Tells the message loop to end once control gets back to it; the
    // Terminating signal lets work under way end first.
    void Terminate();
    bool GetTerminated() const { return FTerminated; }

    bool IsErrorDisplayBusy() const { return FBusy; }

    TDialogProvider& Dialogs() { return *FDialogs; }
    // Replaces the provider of message boxes and file dialogs; returns the
    // former one.
    std::unique_ptr<TDialogProvider> SetDialogProvider(std::unique_ptr<TDialogProvider> provider);

    // The last line of defence: an exception thrown by an event handler
    // outside RunHandler still reaches the error display.
    bool notify(QObject* receiver, QEvent* event) override;

    // Ends the process at once with the code: no window is asked, nothing is
    // saved, no destructor runs.
    [[noreturn]] static void Halt(int exitCode);

Q_SIGNALS:
    // The program is ending: GetTerminated() is true already.
    void Terminating();

private:
    bool FBusy = false;
    bool FTerminated = false;
    QString FTitle;
    std::unique_ptr<TDialogProvider> FDialogs;
};

// The most a message box shows of a text: beyond it the text is cut and
// ends in an ellipsis, so no box lays out megabytes of a job's values.
constexpr qsizetype MaxBoxTextLength = 3000;
constexpr int MaxBoxTextLines = 40;

// The text cut to the limits above: at most MaxBoxTextLines lines (CR, LF or
// CR LF end a line) and MaxBoxTextLength characters, the ellipsis included.
QString BoundedText(const QString& text);

// The text of the error box for an error message: the message, cut to the
// box's limits, with a "." added when it lacks one (and was not cut), an
// empty line and the two lines about OK and Cancel, lines separated by
// carriage returns.
QString ErrorBoxText(const QString& message);

// The file name of the path without its last extension ("tool.exe" gives
// "tool").
QString TitleFromExecutable(const QString& path);

} // namespace dodediz
