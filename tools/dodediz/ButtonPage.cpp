/*
 * Builds the HTML page that carries one encrypted button to PayPal. The item name goes through two
 * steps whose order matters: ShownText first yields valid UTF-8 without control characters, then
 * HtmlEscape replaces the characters that HTML treats as markup. Escaping byte by byte works on
 * UTF-8 because the bytes of a multi-byte character are 0x80 or above and so never equal one of
 * the escaped characters.
 */
#include "ButtonPage.h"

#include "ButtonVariables.h"

namespace dodediz::encrypt {

const char* const PayPalLiveAction = "https://www.paypal.com/cgi-bin/webscr";
const char* const PayPalSandboxAction = "https://www.sandbox.paypal.com/cgi-bin/webscr";

namespace {

// Writes at most three bytes, so `code` must not exceed U+FFFF; table entries and single bytes
// stay below that. For example 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// windows-1252 bytes 0x80 to 0x9F; the five unassigned ones show as U+FFFD.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, //
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178, //
};

bool IsControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string ShownText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The choice is made for the whole text: one invalid sequence makes every byte count as
    // windows-1252. A lone E9 is not UTF-8, so it is read as U+00E9 and written as C3 A9.
    if (IsValidUtf8(text)) {
        for (char c : text)
            out.push_back(IsControl(static_cast<unsigned char>(c)) ? ' ' : c);
        return out;
    }
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F need the table, since windows-1252 bytes from 0xA0 up equal their
        // Unicode numbers.
        if (IsControl(byte))
            out.push_back(' ');
        else if (byte >= 0x80 && byte <= 0x9F)
            AppendUtf8(out, Windows1252High[byte - 0x80]);
        else
            AppendUtf8(out, byte);
    }
    return out;
}

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '\'':
            out.append("&#39;");
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string BuildButtonPage(const TButtonPageContent& content)
{
    // The default stands in for an empty name only; a name of nothing but control characters
    // becomes blanks and is kept.
    std::string title = content.ItemName.empty() ? std::string("Buy Now") : HtmlEscape(ShownText(content.ItemName));
    std::string page;
    // The title counts twice because it appears in the head and in the heading. The sum is only a
    // size hint, as the string grows when needed.
    page.reserve(content.Encrypted.size() + title.size() * 2 + 640);
    page.append("<!DOCTYPE html>\n"
                "<html lang=\"en\">\n"
                "<head>\n"
                "<meta charset=\"utf-8\">\n"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                "<title>");
    page.append(title);
    page.append("</title>\n"
                "</head>\n"
                "<body>\n"
                "<h1>");
    page.append(title);
    page.append("</h1>\n"
                "<form method=\"post\" action=\"");
    page.append(content.Sandbox ? PayPalSandboxAction : PayPalLiveAction);
    page.append("\">\n"
                "<input type=\"hidden\" name=\"cmd\" value=\"_s-xclick\">\n"
                "<input type=\"hidden\" name=\"encrypted\" value=\"");
    // Line breaks of the PEM text pass through unchanged and stay inside the attribute value.
    page.append(HtmlEscape(content.Encrypted));
    page.append("\">\n"
                "<input type=\"image\" name=\"submit\" "
                "src=\"https://www.paypalobjects.com/en_US/i/btn/btn_buynow_LG.gif\" alt=\"Buy Now\">\n"
                "</form>\n"
                "</body>\n"
                "</html>\n");
    return page;
}

} // namespace dodediz::encrypt
