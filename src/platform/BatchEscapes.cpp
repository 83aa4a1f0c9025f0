/*
 * Writes characters as escapes for a batch line and turns a whole argument back into UTF-8.
 * UnescapeArgument copies plain text up to each brace and lets EscapeAt judge what stands there.
 * The first brace that begins no valid escape ends the work, with the text decoded so far left in
 * Text.
 */
#include "platform/BatchEscapes.h"

#include "base/Utf8Text.h"

#include <optional>

namespace dodediz {

namespace {

constexpr std::string_view EscapeStart = "{U+";
constexpr std::size_t MinDigits = 4;
constexpr std::size_t MaxDigits = 6;
constexpr std::size_t BadShown = 12;

// Lower case is refused: "{U+65e5}" stops at the 'e' after two digits and so is no escape.
std::optional<unsigned> HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The character of the escape at the start of `text`, and its length.
std::optional<std::pair<char32_t, std::size_t>> EscapeAt(std::string_view text)
{
    if (!text.starts_with(EscapeStart))
        return std::nullopt;
    char32_t code = 0;
    std::size_t digits = 0;
    std::size_t at = EscapeStart.size();
    // Six digits at most keep the code below 0x1000000, so it cannot overflow; a seventh digit
    // then stands where '}' must be.
    for (; at < text.size() && digits < MaxDigits; ++at, ++digits) {
        const auto digit = HexDigit(text[at]);
        if (!digit)
            break;
        code = code * 16 + *digit;
    }
    if (digits < MinDigits || at >= text.size() || text[at] != '}')
        return std::nullopt;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return std::make_pair(code, at + 1);
}

} // namespace

std::string EscapeOf(char32_t code)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The size test pads with zeros: 0x7B gives "7B", then "007B", and code 0 gives "0000".
    for (char32_t rest = code; rest != 0 || hex.size() < MinDigits; rest /= 16)
        hex.insert(hex.begin(), digits[rest % 16]);
    return std::string(EscapeStart) + hex + "}";
}

TUnescaped UnescapeArgument(std::string_view argument)
{
    TUnescaped result;
    result.Text.reserve(argument.size());
    while (!argument.empty()) {
        const std::size_t brace = argument.find('{');
        // Without a brace left, find returns npos and substr takes the whole rest.
        result.Text.append(argument.substr(0, brace));
        if (brace == std::string_view::npos)
            break;
        argument.remove_prefix(brace);
        const auto escape = EscapeAt(argument);
        if (!escape) {
            result.Bad = std::string(argument.substr(0, BadShown));
            return result;
        }
        AppendUtf8(result.Text, escape->first);
        argument.remove_prefix(escape->second);
    }
    return result;
}

} // namespace dodediz
