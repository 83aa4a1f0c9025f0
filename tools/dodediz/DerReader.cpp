#include "DerReader.h"

#include <cstddef>

namespace dodediz::encrypt {

std::optional<unsigned char> TDerReader::PeekTag() const
{
    if (FRest.empty())
        return std::nullopt;
    return static_cast<unsigned char>(FRest.front());
}

std::optional<TDerElement> TDerReader::Next()
{
    if (FRest.size() < 2)
        return std::nullopt;
    auto byte = [this](std::size_t i) { return static_cast<unsigned char>(FRest[i]); };
    unsigned char tag = byte(0);
    if ((tag & 0x1F) == 0x1F) // tag numbers above 30: none in the structures read here
        return std::nullopt;
    std::size_t header = 2;
    std::size_t length = byte(1);
    if (length & 0x80) {
        std::size_t count = length & 0x7F;
        // 0x80 is BER's indefinite length; more than four length bytes
        // would describe gigabytes.
        if (count == 0 || count > 4 || FRest.size() < 2 + count)
            return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = (length << 8) | byte(2 + i);
        // The shortest form only: no leading zero byte, no long form for
        // a length that fits the short one.
        if (byte(2) == 0 || length < 0x80)
            return std::nullopt;
        header += count;
    }
    if (length > FRest.size() - header)
        return std::nullopt;
    TDerElement element;
    element.Tag = tag;
    element.Contents = FRest.substr(header, length);
    element.Encoding = FRest.substr(0, header + length);
    FRest.remove_prefix(header + length);
    return element;
}

std::optional<TDerElement> TDerReader::Next(unsigned char tag)
{
    TDerReader probe = *this;
    auto element = probe.Next();
    if (!element || element->Tag != tag)
        return std::nullopt;
    *this = probe;
    return element;
}

} // namespace dodediz::encrypt
