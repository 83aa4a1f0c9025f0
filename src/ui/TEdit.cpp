#include "ui/TEdit.h"

#include "base/Utf8Text.h"

#include <utility>

namespace dodediz {

namespace {

// A job's text as the window shows it: UTF-8, or, where the bytes are not
// UTF-8 (a job saved by a Windows program, in its ANSI code page),
// windows-1252, as the encryption tool reads such a name too.
QString JobText(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string utf8 = Windows1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

QString ShownValue(const std::string& value, std::size_t maxLength, bool* wasCut)
{
    if (wasCut)
        *wasCut = false;
    // Cut the bytes first, so a value of megabytes is never converted whole;
    // four bytes are the most one character takes (one, in windows-1252).
    if (value.size() <= maxLength)
        return JobText(value);
    std::string_view bytes = Utf8Prefix(value, MaxUtf8CharBytes * maxLength);
    if (!IsValidUtf8(bytes))
        bytes = std::string_view(value).substr(0, maxLength + 1);
    QString text = JobText(bytes);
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
