/*
 * Translates Windows message-box numbers into Qt widgets and the pressed button back into such a
 * number, and maps file requests onto Qt's file dialog. The Build functions only configure a
 * widget; MessageBox and FileDialog then run it modally and read the answer while it still exists.
 * The order of the buttons matters, because the default button is found by its position.
 */
#include "app/TQtDialogProvider.h"

#include "app/MessageBoxFlags.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace dodediz {

namespace {

// Keeps the Windows order, which the default-button index in BuildMessageBox relies on. 36 & 0xF
// is 4, so Yes and No; a number without a case gives a lone OK, so the list is never empty.
QList<QMessageBox::StandardButton> ButtonsOf(int flags)
{
    switch (flags & mb::ButtonsMask) {
    case mb::OkCancel:
        return { QMessageBox::Ok, QMessageBox::Cancel };
    case mb::AbortRetryIgnore:
        return { QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore };
    case mb::YesNoCancel:
        return { QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel };
    case mb::YesNo:
        return { QMessageBox::Yes, QMessageBox::No };
    case mb::RetryCancel:
        return { QMessageBox::Retry, QMessageBox::Cancel };
    default:
        return { QMessageBox::Ok };
    }
}

// Icon values are compared whole, not bit by bit: the warning's 0x30 contains the bits of both the
// error and the question icon. For 36 (0x24) the mask leaves 0x20, the question.
QMessageBox::Icon IconOf(int flags)
{
    switch (flags & mb::IconMask) {
    case mb::IconError:
        return QMessageBox::Critical;
    case mb::IconQuestion:
        return QMessageBox::Question;
    case mb::IconWarning:
        return QMessageBox::Warning;
    case mb::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

QString TQtDialogProvider::DisplayText(const QString& text)
{
    QString shown = text;
    // Pairs go first; in the other order each CR LF would become two line feeds and show an empty
    // line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::unique_ptr<QMessageBox> TQtDialogProvider::BuildMessageBox(
    QWidget* parent, const QString& text, const QString& caption, int flags)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(caption);
    // Without this Qt guesses the format, and a message that looks like markup would be rendered
    // instead of shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setText(DisplayText(text));
    box->setIcon(IconOf(flags));
    const auto buttons = ButtonsOf(flags);
    for (auto button : buttons)
        box->addButton(button);
    // "O" is the access key of OK, as in every other box of the desktop.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setText(QStringLiteral("&OK"));
    int defaultIndex = 0;
    if ((flags & mb::DefaultButtonMask) == mb::DefaultButton2)
        defaultIndex = 1;
    else if ((flags & mb::DefaultButtonMask) == mb::DefaultButton3)
        defaultIndex = 2;
    // The third button asked for in a Yes/No box gives index 2 in a list of two, so the first
    // button is taken instead of reading past the end.
    if (defaultIndex >= buttons.size())
        defaultIndex = 0;
    box->setDefaultButton(buttons[defaultIndex]);
    // A box with Cancel (or only OK) can be closed with Escape or the title
    // bar; closing then counts as that button.
    if (buttons.contains(QMessageBox::Cancel))
        box->setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box->setEscapeButton(buttons.first());
    return box;
}

int TQtDialogProvider::ResultOf(const QMessageBox& box)
{
    // A box nobody has clicked yields no standard button and so falls to Cancel, like every button
    // not listed here.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return id::Ok;
    case QMessageBox::Abort:
        return id::Abort;
    case QMessageBox::Retry:
        return id::Retry;
    case QMessageBox::Ignore:
        return id::Ignore;
    case QMessageBox::Yes:
        return id::Yes;
    case QMessageBox::No:
        return id::No;
    default:
        return id::Cancel;
    }
}

int TQtDialogProvider::MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags)
{
    auto box = BuildMessageBox(parent, text, caption, flags);
    box->exec();
    return ResultOf(*box);
}

QStringList TQtDialogProvider::NameFilters(const QString& filter)
{
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Walks description and pattern in pairs and drops a last description without a pattern:
    // "Jobs|*.vjb|All" gives just "Jobs (*.vjb)". An empty filter splits into one part and gives
    // no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        // Qt separates patterns with blanks, so "*.pem;*.txt" becomes "*.pem *.txt". The
        // comparison below uses the part before this change, so a description with the same
        // semicolons still matches.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (description == parts[i + 1] ? patterns : description + QStringLiteral(" (") + patterns + u')');
    }
    return filters;
}

std::unique_ptr<QFileDialog> TQtDialogProvider::BuildFileDialog(QWidget* parent, const TFileDialogRequest& request)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.Title, request.Directory);
    const bool save = request.Kind == TFileDialogKind::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open accepts a name that does not exist; save does not ask before it
    // replaces a file. The default extension is applied by the caller.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setNameFilters(NameFilters(request.Filter));
    if (!request.FileName.isEmpty())
        dialog->selectFile(request.FileName);
    return dialog;
}

QString TQtDialogProvider::FileDialog(QWidget* parent, const TFileDialogRequest& request)
{
    // Some platform dialogs move the working directory; the program's files
    // are relative to it, so it is put back whatever the dialog did.
    const QString workingDirectory = QDir::currentPath();
    auto dialog = BuildFileDialog(parent, request);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    QDir::setCurrent(workingDirectory);
    const QStringList files = dialog->selectedFiles();
    // With AnyFile, Qt can list the current folder when nothing was selected, so the list alone
    // does not prove a choice.
    if (!accepted || files.isEmpty())
        return {};
    return files.first();
}

} // namespace dodediz
