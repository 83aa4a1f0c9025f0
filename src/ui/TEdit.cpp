#include "ui/TEdit.h"

#include "base/Utf8Text.h"

#include <utility>

namespace dodediz {

QString ShownValue(const std::string& value, std::size_t maxLength, bool* wasCut)
{
    if (wasCut)
        *wasCut = false;
    // Cut the bytes first, so a value of megabytes is never converted whole;
    // four bytes are the most one character takes.
    if (value.size() <= maxLength)
        return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    const std::string_view bytes = Utf8Prefix(value, MaxUtf8CharBytes * maxLength);
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (bytes.size() == value.size() && static_cast<std::size_t>(text.size()) <= maxLength)
        return text;
    text.truncate(static_cast<qsizetype>(maxLength));
    if (wasCut)
        *wasCut = true;
    return text + QChar(0x2026);
}

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // A change by the user is told first as an edit, then as a change.
    connect(this, &QLineEdit::textEdited, this, [this] { FEdited = true; });
    connect(this, &QLineEdit::textChanged, this, [this] {
        const bool edited = std::exchange(FEdited, false);
        if (FSetting)
            return;
        const bool wasHolding = FHolding;
        FHolding = false;
        FHeld.clear();
        FHeld.shrink_to_fit();
        // Megabytes pasted or dropped into a field of whole text are held
        // whole and shown cut, as a long value set by code is: laid out
        // whole, every later key in the field would keep the window from
        // answering for seconds. An edit of a cut text makes that text the
        // value, as before.
        if (edited && !wasHolding && static_cast<std::size_t>(text().size()) > MaxShownLength)
            SetValue(text().toUtf8().toStdString());
    });
}

void TEdit::SetValue(const std::string& value)
{
    bool cut = false;
    const QString shown = ShownValue(value, MaxShownLength, &cut);
    FSetting = true;
    setText(shown);
    FSetting = false;
    // Only a value that was cut is held: any other reads back from its text.
    FHolding = cut;
    FHeld = cut ? value : std::string();
}

std::string TEdit::Value() const
{
    if (FHolding)
        return FHeld;
    return text().toUtf8().toStdString();
}

} // namespace dodediz
