/*
 * Turns PEM text into DER bytes and back. The reader works line by line: NextLine consumes the
 * text from the front, BeginLabel recognises the start of a block, and ReadPemBlocks passes what
 * lies before the matching end line to DecodeBase64. A block that cannot be decoded is still
 * returned, only without its bytes, so a caller can tell it from a text without blocks. PemText
 * writes with the same marker strings.
 */
#include "PemText.h"

namespace dodediz::encrypt {

namespace {

constexpr std::string_view BeginPrefix = "-----BEGIN ";
constexpr std::string_view EndPrefix = "-----END ";
constexpr std::string_view Dashes = "-----";
constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Splits off the next line, without its line break and trailing blanks.
std::string_view NextLine(std::string_view& text)
{
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line break the rest of the text is the line and `text` becomes empty, which ends
    // the callers' loops.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// The label of a "-----BEGIN LABEL-----" line, or nothing.
std::optional<std::string_view> BeginLabel(std::string_view line)
{
    // The line must be longer than both markers together, so a label has at least one character:
    // the 16 characters of "-----BEGIN -----" are refused.
    if (line.size() <= BeginPrefix.size() + Dashes.size() || !line.starts_with(BeginPrefix) || !line.ends_with(Dashes))
        return std::nullopt;
    return line.substr(BeginPrefix.size(), line.size() - BeginPrefix.size() - Dashes.size());
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict base64: blanks and line breaks are skipped, '=' may only pad the
// last group.
std::optional<std::string> DecodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0;
    int count = 0; // digits in the current group of four
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // The test counts the new '=' itself: in "QQ==" the second one reaches 2 + 2 = 4 and
        // passes, while a third would make 5 and fail.
        if (c == '=') {
            // Only after two or three digits of the last group, up to its end.
            if ((padding == 0 && count < 2) || count + ++padding > 4)
                return std::nullopt;
            continue;
        }
        int value = Base64Value(c);
        if (value < 0 || padding > 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(value);
        if (++count == 4) {
            out.push_back(static_cast<char>((bits >> 16) & 0xFF));
            out.push_back(static_cast<char>((bits >> 8) & 0xFF));
            out.push_back(static_cast<char>(bits & 0xFF));
            bits = 0;
            count = 0;
        }
    }
    // Unpadded text must end on a full group; empty text gives an empty string, not a failure.
    if (padding == 0)
        return count == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
    if (count + padding != 4)
        return std::nullopt;
    // Two digits carry one byte, three carry two.
    bits <<= 6 * padding;
    // For "TWE=" the digits 19, 22 and 4 are moved up by six bits, as if a fourth digit of zero
    // followed, and give the two bytes 0x4D 0x61.
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (count == 3)
        out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    return out;
}

} // namespace

bool HasPemBeginLine(std::string_view text)
{
    while (!text.empty()) {
        if (BeginLabel(NextLine(text)))
            return true;
    }
    return false;
}

std::vector<TPemBlock> ReadPemBlocks(std::string_view text)
{
    std::vector<TPemBlock> blocks;
    while (!text.empty()) {
        auto label = BeginLabel(NextLine(text));
        if (!label)
            continue;
        TPemBlock block;
        block.Label = std::string(*label);
        std::string endLine = std::string(EndPrefix) + block.Label + std::string(Dashes);
        const char* bodyStart = text.data();
        const char* bodyEnd = nullptr;
        while (!text.empty()) {
            const char* lineStart = text.data();
            std::string_view line = NextLine(text);
            if (line == endLine) {
                // The body ends where the end line starts, so the marker itself is never decoded.
                bodyEnd = lineStart;
                break;
            }
            // A colon is no base64 digit, so it can only come from a header line or broken text.
            if (line.find(':') != std::string_view::npos)
                block.HasHeaders = true;
        }
        if (bodyEnd && !block.HasHeaders)
            block.Der = DecodeBase64(std::string_view(bodyStart, static_cast<std::size_t>(bodyEnd - bodyStart)));
        blocks.push_back(std::move(block));
        // The search for the end line has then used up the whole text, so no further block can
        // follow.
        if (!bodyEnd)
            break;
    }
    return blocks;
}

std::string PemText(std::string_view label, std::string_view der)
{
    std::string out;
    // 48 bytes fill one line of 64 digits, hence one line break per 48 bytes; the 40 covers the
    // fixed marker text.
    out.reserve(der.size() * 4 / 3 + der.size() / 48 + 2 * label.size() + 40);
    out.append(BeginPrefix).append(label).append(Dashes).push_back('\n');
    std::size_t lineLength = 0;
    auto put = [&](char c) {
        out.push_back(c);
        if (++lineLength == 64) {
            out.push_back('\n');
            lineLength = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= der.size(); i += 3) {
        // Each byte goes through unsigned char first: where char is signed, a byte from 0x80 up
        // would otherwise spread its sign over the higher bits.
        unsigned bits = (static_cast<unsigned char>(der[i]) << 16) | (static_cast<unsigned char>(der[i + 1]) << 8)
            | static_cast<unsigned char>(der[i + 2]);
        put(Base64Digits[(bits >> 18) & 63]);
        put(Base64Digits[(bits >> 12) & 63]);
        put(Base64Digits[(bits >> 6) & 63]);
        put(Base64Digits[bits & 63]);
    }
    // One byte left over gives two digits and "==", two bytes give three digits and "=".
    if (std::size_t rest = der.size() - i) {
        unsigned bits = static_cast<unsigned char>(der[i]) << 16;
        if (rest == 2)
            bits |= static_cast<unsigned char>(der[i + 1]) << 8;
        put(Base64Digits[(bits >> 18) & 63]);
        put(Base64Digits[(bits >> 12) & 63]);
        put(rest == 2 ? Base64Digits[(bits >> 6) & 63] : '=');
        put('=');
    }
    // A line filled to exactly 64 characters already has its break; without this test 48 bytes
    // would be followed by an empty line.
    if (lineLength != 0)
        out.push_back('\n');
    out.append(EndPrefix).append(label).append(Dashes).push_back('\n');
    return out;
}

} // namespace dodediz::encrypt
