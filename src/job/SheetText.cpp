/*
 * Turns a sheet's bytes into UTF-8 by asking the surest question first: a UTF-16 mark decides at
 * once, then valid UTF-8 is taken as it stands, and what is left is read as windows-1252, with a
 * note for the user. Only the second way makes no copy, so its text still points into the caller's
 * bytes.
 */
#include "job/SheetText.h"

#include "base/EDodedizError.h"
#include "base/Utf8Text.h"

namespace dodediz {

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LittleMark = "\xFF\xFE";
constexpr std::string_view Utf16BigMark = "\xFE\xFF";
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian, const std::string& sheetName)
{
    std::string out;
    out.reserve(bytes.size() / 2 + bytes.size() / 8);
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        char32_t code = unit(at);
        // Two units join into one character: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all
        // in hexadecimal. A high unit without a low one after it consumes only itself, so the next
        // unit is still read.
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size()) {
            const char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // A lone surrogate is not text.
        AppendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? U'\uFFFD' : code);
    }
    // The loop reads whole pairs only, so an odd last byte is noticed here and fails the sheet.
    if (bytes.size() % 2 != 0)
        throw EDodedizError(sheetName + ": the UTF-16 text ends in the middle of a character");
    return out;
}

} // namespace

TSheetText DecodeSheetBytes(std::string_view bytes, const std::string& sheetName)
{
    TSheetText text;
    if (bytes.starts_with(Utf16LittleMark) || bytes.starts_with(Utf16BigMark)) {
        text.Converted = Utf16ToUtf8(bytes.substr(2), bytes.starts_with(Utf16BigMark), sheetName);
        text.Text = text.Converted;
        return text;
    }
    if (bytes.starts_with(Utf8Mark))
        bytes.remove_prefix(Utf8Mark.size());
    if (IsValidUtf8(bytes)) {
        text.Text = bytes;
        return text;
    }
    text.Converted = Windows1252ToUtf8(bytes);
    text.Text = text.Converted;
    text.Note = sheetName + " is not UTF-8 text: it was read as windows-1252";
    return text;
}

} // namespace dodediz
