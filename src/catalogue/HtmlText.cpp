/*
 * Prepares text for markup in two steps: bytes that are not valid UTF-8 are converted from
 * windows-1252, then one pass copies the result, escaping or blanking as it goes.
 */
#include "catalogue/HtmlText.h"

#include "base/Utf8Text.h"

namespace dodediz {

namespace {

// U+202A to U+202E and U+2066 to U+2069: embeddings, overrides, isolates.
bool IsBidiControl(std::string_view text, std::size_t at)
{
    if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xE2)
        return false;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

} // namespace

std::string HtmlEscaped(std::string_view raw)
{
    const std::string converted = IsValidUtf8(raw) ? std::string() : Windows1252ToUtf8(raw);
    // An empty conversion means that raw is used as it stands: text that fails the check has at
    // least one byte, and so converts to something.
    const std::string_view text = converted.empty() ? raw : std::string_view(converted);
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsBidiControl(text, i)) {
            escaped.push_back(' ');
            // With the loop's own step this passes all three bytes of the control, which leave one
            // blank.
            i += 2;
            continue;
        }
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            // The cast matters where char is signed: without it, bytes from 0x80 up would be
            // negative and turn into blanks.
            escaped.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
        }
    }
    return escaped;
}

} // namespace dodediz
