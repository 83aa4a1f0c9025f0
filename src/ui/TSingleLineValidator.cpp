/*
 * Turns text with line breaks into a single line, one blank for each break, and keeps the cursor
 * beside the same character. OneLine applies the same rule to text outside an edit field by
 * running a temporary validator over a copy.
 */
#include "ui/TSingleLineValidator.h"

namespace dodediz {

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

} // namespace

QString TSingleLineValidator::OneLine(const QString& text)
{
    int pos = 0;
    QString copy = text;
    TSingleLineValidator().validate(copy, pos);
    return copy;
}

QValidator::State TSingleLineValidator::validate(QString& input, int& pos) const
{
    bool found = false;
    for (QChar c : std::as_const(input)) {
        if (IsLineBreak(c)) {
            found = true;
            break;
        }
    }
    if (!found)
        return Acceptable;

    QString out;
    out.reserve(input.size());
    int cursor = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (c == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
            // One line break, one blank.
            out += u' ';
            // The pair shrinks to one character, so a cursor behind it moves back: in "a\r\nb"
            // position 3 becomes 2, still before the b. Position 2, inside the pair, stays and
            // ends up after the blank.
            if (i + 1 < pos)
                --cursor;
            ++i;
        } else {
            out += IsLineBreak(c) ? QChar(u' ') : c;
        }
    }
    input = out;
    pos = std::min(cursor, static_cast<int>(out.size()));
    return Acceptable;
}

} // namespace dodediz
