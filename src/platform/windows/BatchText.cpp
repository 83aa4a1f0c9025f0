#include "platform/BatchText.h"

#include "platform/windows/WindowsText.h"

#include <climits>

#include <windows.h>

namespace dodediz {

std::string BatchLineBytes(std::string line)
{
    bool ascii = true;
    for (const char c : line)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return line;
    const std::wstring wide = WideFromUtf8(line);
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX))
        return line;
    const UINT codePage = GetConsoleCP() != 0 ? GetConsoleCP() : GetOEMCP();
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, "?", nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, bytes.data(), length, "?", nullptr);
    return bytes;
}

} // namespace dodediz
