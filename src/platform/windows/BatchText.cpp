#include "platform/BatchText.h"

#include "platform/BatchEscapes.h"
#include "platform/windows/WindowsText.h"

#include <algorithm>
#include <climits>

#include <windows.h>

namespace dodediz {

namespace {

// The text in the code page, as the system converts it (characters it lacks
// become the code page's default character).
std::string InCodePage(std::wstring_view text, UINT codePage)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

// Whether the bytes read in the code page give the text back. A character
// the code page lacks fails, and so does one it carries only by a "best
// fit" ("é" as "e" in 932, a full-width quote as '"'), which would change a
// name, or end its quotes, without a word.
bool GivesBack(std::string_view bytes, std::wstring_view text, UINT codePage)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring back(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, back.data(), length);
    return back == text;
}

bool Carries(std::wstring_view text, UINT codePage)
{
    return GivesBack(InCodePage(text, codePage), text, codePage);
}

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The line with the escapes option after its program and each character
// the code page does not carry, and each '{', escaped.
std::wstring Escaped(std::wstring_view line, UINT codePage)
{
    std::wstring escaped;
    escaped.reserve(line.size() * 2);
    const std::size_t program = std::min(line.find(L' '), line.size());
    escaped.append(line.substr(0, program));
    escaped.push_back(L' ');
    escaped.append(EscapesOption.begin(), EscapesOption.end());
    for (std::size_t i = program; i < line.size();) {
        std::size_t length = 1;
        char32_t code = line[i];
        if (IsHighSurrogate(line[i]) && i + 1 < line.size() && IsLowSurrogate(line[i + 1])) {
            length = 2;
            code = 0x10000 + ((static_cast<char32_t>(line[i]) - 0xD800) << 10) + (line[i + 1] - 0xDC00);
        }
        const std::wstring_view character = line.substr(i, length);
        if (code == U'{' || (code >= 0x80 && !Carries(character, codePage))) {
            const std::string escape = EscapeOf(code);
            escaped.append(escape.begin(), escape.end());
        } else {
            escaped.append(character);
        }
        i += length;
    }
    return escaped;
}

} // namespace

std::string BatchLineBytes(std::string line, unsigned codePage)
{
    bool ascii = true;
    for (const char c : line)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return line;
    const std::wstring wide = WideFromUtf8(line);
    if (wide.empty())
        return line;
    std::string bytes = InCodePage(wide, codePage);
    if (GivesBack(bytes, wide, codePage))
        return bytes;
    return InCodePage(Escaped(wide, codePage), codePage);
}

std::string BatchLineBytes(std::string line)
{
    return BatchLineBytes(std::move(line), GetConsoleCP() != 0 ? GetConsoleCP() : GetOEMCP());
}

} // namespace dodediz
