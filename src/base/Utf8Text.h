#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dodediz {

// The most bytes one character takes in UTF-8.
constexpr std::size_t MaxUtf8CharBytes = 4;

// The text's first `maxBytes` bytes, or fewer so that the cut does not fall
// inside a UTF-8 sequence. Values of megabytes are cut so before anything
// converts them for the screen.
constexpr std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// Whether the text is well-formed UTF-8: no overlong forms, no UTF-16
// surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Appends the character in UTF-8 (one to four bytes).
void AppendUtf8(std::string& out, char32_t code);

// The character of a windows-1252 byte; the five bytes it leaves unassigned
// are U+FFFD.
char32_t Windows1252Char(unsigned char byte);

// Windows-1252 text as UTF-8.
std::string Windows1252ToUtf8(std::string_view text);

} // namespace dodediz
