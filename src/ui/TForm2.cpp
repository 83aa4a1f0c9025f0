#include "ui/TForm2.h"

#include "ui/TForm1.h"
#include "ui/TFormScale.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace dodediz {

const char* const TForm2::MakerWebAddress = "dodediz.example";
const char* const TForm2::MakerEmailAddress = "help@dodediz.example";

// Used for the memo and for the measurement in TForm1::FormFont, so the width that is checked
// belongs to the text that is shown. It is static because the main window measures it without
// needing a dialog.
QString TForm2::ContactLine()
{
    return QStringLiteral("please contact with me at ") + QString::fromLatin1(MakerEmailAddress);
}

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Grown with the desktop's font, as the main window is.
    const TFormScale scale = TFormScale::FromDesktop();
    setFixedSize(scale.Scaled(QSize(306, 230)));
    setFont(TForm1::FormFont(scale));

    LabelMadeBy
        = new QLabel(QStringLiteral("Made By Vuveziraro (") + QString::fromLatin1(MakerWebAddress) + u')', this);
    LabelMadeBy->setObjectName(QStringLiteral("LabelMadeBy"));
    LabelMadeBy->move(scale.Scaled(QPoint(56, 16)));
    LabelMadeBy->adjustSize();

    LabelVersion = new QLabel(QStringLiteral("Version 1"), this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    QFont versionFont(QStringLiteral("Arial"));
    versionFont.setStyleHint(QFont::SansSerif);
    versionFont.setFixedPitch(false);
    versionFont.setPixelSize(scale.Scaled(13));
    versionFont.setBold(true);
    // Drawn in the palette's text colour, so that it reads on a dark theme.
    LabelVersion->setFont(versionFont);
    LabelVersion->move(scale.Scaled(QPoint(120, 40)));
    LabelVersion->adjustSize();

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setGeometry(scale.Scaled(QRect(8, 56, 280, 168)));
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read-only, but its text can still be selected and copied.
    Memo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    const QString lines[] = {
        QStringLiteral(" "),
        QString(),
        QStringLiteral(" "),
        QString(),
        QStringLiteral("Extenive documentation about this software will "),
        QStringLiteral("be given in the ebook"),
        QString(),
        QStringLiteral("For those who have problems with this software "),
        ContactLine(),
        QStringLiteral("Thanks"),
    };
    QStringList text;
    for (const QString& line : lines)
        text << line;
    Memo->setPlainText(text.join(u'\n'));
    Memo->setFocus();
}

// Runs its own event loop and returns once the dialog is closed.
int TForm2::ShowModal()
{
    return exec();
}

void TForm2::showEvent(QShowEvent* event)
{
    // Done at each show, so a dialog the user has moved opens in the centre again.
    if (const QScreen* desktop = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->availableGeometry().center());
        move(frame.topLeft());
    }
    Memo->setFocus();
    QDialog::showEvent(event);
}

} // namespace dodediz
