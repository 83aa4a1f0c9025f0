#include "base/PrintableText.h"

#include <cstdio>

namespace dodediz {

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out.append(hex);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace dodediz
