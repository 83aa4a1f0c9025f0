#include "ui/TEdit.h"

#include "base/Utf8Text.h"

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
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (FSetting)
            return;
        FHolding = false;
        FHeld.clear();
        FHeld.shrink_to_fit();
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
