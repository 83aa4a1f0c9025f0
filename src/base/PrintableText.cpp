/*
 * Copies a text byte by byte, spelling out control bytes (a tab becomes \x09) and passing bytes
 * from 0x80 up unchanged, so UTF-8 characters stay whole.
 */
#include "base/PrintableText.h"

namespace dodediz {

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            constexpr char Digits[] = "0123456789ABCDEF";
            out.append("\\x").push_back(Digits[byte >> 4]);
            out.push_back(Digits[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace dodediz
