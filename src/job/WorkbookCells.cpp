/*
 * Turns stored cell contents into the text a person reads: doubles to decimal text, XML number
 * text to doubles, and Office Open XML escapes to UTF-8. The functions keep no state, and the
 * number conversions use to_chars and from_chars, so the decimal point does not depend on the
 * locale.
 */
#include "job/WorkbookCells.h"

#include "base/AsciiText.h"
#include "base/Utf8Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace dodediz {

namespace {

constexpr int ShownDigits = 15;
// Below this a whole number has at most 15 digits, all of them shown.
constexpr double LargestWholeShown = 1e15;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char folded = FoldAsciiCase(c);
    return folded >= 'a' && folded <= 'f' ? folded - 'a' + 10 : -1;
}

} // namespace

std::string NumberCellText(double value)
{
    std::array<char, 64> text {};
    // The size limit also keeps the cast to int64_t in range. Negative zero takes this path and
    // comes out as "0".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < LargestWholeShown) {
        const auto whole = static_cast<std::int64_t>(value);
        const auto end = std::to_chars(text.data(), text.data() + text.size(), whole).ptr;
        return std::string(text.data(), end);
    }
    const auto end
        = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, ShownDigits).ptr;
    return std::string(text.data(), end);
}

std::optional<double> XmlNumber(std::string_view text)
{
    text = TrimBlanksAndControls(text);
    // from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "12abc" gives nothing, and so does "1e999", which
    // no double can hold.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string UnescapedOoxmlText(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find("_x"); at != std::string_view::npos; at = text.find("_x", at + 1)) {
        // An escape is 7 characters long; the length test comes first so that at + 6 stays inside
        // the text.
        if (at + 7 > text.size() || text[at + 6] != '_')
            continue;
        char32_t code = 0;
        bool hex = true;
        for (std::size_t i = at + 2; i < at + 6; ++i) {
            const int digit = HexDigit(text[i]);
            hex = hex && digit >= 0;
            code = code * 16 + static_cast<char32_t>(digit < 0 ? 0 : digit);
        }
        if (!hex)
            continue;
        out.append(text.substr(copied, at - copied));
        // A surrogate on its own has no UTF-8 form, so U+FFFD stands in for it.
        AppendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? U'\uFFFD' : code);
        copied = at + 7;
        // The search goes on right behind the escape, so its output is not decoded again:
        // "a_x005F_x000D_" becomes "a_x000D_", not a carriage return.
        at += 6;
    }
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

} // namespace dodediz
