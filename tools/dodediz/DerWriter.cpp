/*
 * Builds DER elements as strings from the inside out: callers encode the inner parts, join them
 * and wrap the result with Tlv, which computes the length. The other element builders all end in
 * Tlv, so the length rules live in one place. The functions share no state.
 */
#include "DerWriter.h"

#include "DerReader.h"

#include <algorithm>

namespace dodediz::encrypt::der {

std::string Tlv(unsigned char tag, std::string_view contents)
{
    std::string out;
    // Six bytes cover the tag, the length's count byte and four length bytes.
    out.reserve(contents.size() + 6);
    out.push_back(static_cast<char>(tag));
    std::size_t length = contents.size();
    if (length < 0x80) {
        out.push_back(static_cast<char>(length));
    } else {
        // Long form: the number of length bytes, then the length with its high byte first. 300 is
        // 0x12C and becomes 82 01 2C.
        int count = 0;
        for (std::size_t rest = length; rest; rest >>= 8)
            ++count;
        out.push_back(static_cast<char>(0x80 | count));
        for (int i = count - 1; i >= 0; --i)
            out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    }
    out.append(contents);
    return out;
}

std::string Concat(std::initializer_list<std::string_view> parts)
{
    std::size_t size = 0;
    for (auto part : parts)
        size += part.size();
    std::string out;
    out.reserve(size);
    for (auto part : parts)
        out.append(part);
    return out;
}

std::string SetOf(unsigned char tag, std::vector<std::string> elements)
{
    // DER orders a SET OF by the encodings as octet strings, the shorter
    // one padded with zero bytes; unsigned bytes, hence the explicit compare.
    auto less = [](const std::string& a, const std::string& b) {
        std::size_t n = std::max(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
            auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
            if (x != y)
                return x < y;
        }
        return false;
    };
    // `elements` was taken by value, so sorting does not disturb the caller's list.
    std::sort(elements.begin(), elements.end(), less);
    std::string contents;
    for (const auto& element : elements)
        contents.append(element);
    return Tlv(tag, contents);
}

std::string ObjectId(std::string_view contents)
{
    return Tlv(der::Oid, contents);
}

std::string AlgorithmWithNull(std::string_view oidContents)
{
    return Tlv(Sequence, Concat({ ObjectId(oidContents), Tlv(Null, {}) }));
}

std::string SmallInteger(unsigned value)
{
    std::string contents;
    // The loop runs at least once, so 0 still gets its one content byte. A set top bit would read
    // as negative, hence the extra zero: 128 becomes 02 02 00 80.
    do {
        contents.insert(contents.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value);
    if (static_cast<unsigned char>(contents.front()) & 0x80)
        contents.insert(contents.begin(), '\0');
    return Tlv(Integer, contents);
}

} // namespace dodediz::encrypt::der
