/*
 * Checks bytes for well-formed UTF-8, and encodes code points or windows-1252 bytes as UTF-8. The
 * check is one forward pass that stops at the first bad sequence; the conversion sends each byte
 * through a table lookup and then through the encoder. Nothing is kept between calls.
 */
#include "base/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace dodediz {

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII eight bytes at a time: most text is.
        constexpr std::uint64_t HighBits = 0x8080808080808080ULL;
        std::uint64_t word = 0;
        while (i + sizeof word <= text.size()) {
            // Loaded with memcpy because the text may start at any address. Byte order does not
            // matter: only the top bit of each byte is tested.
            std::memcpy(&word, text.data() + i, sizeof word);
            if (word & HighBits)
                break;
            i += sizeof word;
        }
        if (i >= text.size())
            break;
        // Here the next eight bytes hold a non-ASCII one, or fewer than eight are left: one
        // character is taken, then the fast loop is tried again.
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t code;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
        } else {
            // 0x80 to 0xBF cannot start a character, 0xC0 and 0xC1 could only start overlong
            // forms, and 0xF5 upwards would pass U+10FFFF.
            return false;
        }
        // A sequence cut off by the end of the text is invalid; testing it first keeps the reads
        // below inside the text.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF)
            || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

namespace {

// windows-1252 bytes 0x80 to 0x9F; the five unassigned ones show as U+FFFD.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, //
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178, //
};

} // namespace

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

char32_t Windows1252Char(unsigned char byte)
{
    // Outside the table's range the byte's value is its code point: 0xE9 is U+00E9, while 0x80
    // becomes U+20AC.
    return byte >= 0x80 && byte <= 0x9F ? Windows1252High[byte - 0x80] : byte;
}

std::string Windows1252ToUtf8(std::string_view text)
{
    std::string out;
    // ASCII keeps its size, but other bytes grow to two or three, so a quarter more is set aside.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text)
        AppendUtf8(out, Windows1252Char(static_cast<unsigned char>(c)));
    return out;
}

} // namespace dodediz
