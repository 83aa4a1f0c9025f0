/*
 * Builds an HTML page from an item name, an optional payment link and an optional encrypted value,
 * and hands it out piece by piece through a callback. The item name has its control characters
 * blanked, is brought to UTF-8 and is escaped before it enters the markup. WriteButtonPage holds
 * the whole layout; BuildButtonPage runs it with a callback that appends to a string, so both give
 * the same bytes.
 */
#include "ButtonPage.h"

#include "ButtonVariables.h"

namespace dodediz::encrypt {

const char* const PayPalLiveAction = "https://www.paypal.com/cgi-bin/webscr";
const char* const PayPalSandboxAction = "https://www.sandbox.paypal.com/cgi-bin/webscr";

namespace {

// Bytes from 0x80 up are not controls here, so the test can run on each byte of a multi-byte UTF-8
// sequence without breaking it. Tab, CR and LF do count.
bool IsControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string ShownText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The text is judged as a whole: a single invalid byte makes all of it windows-1252. A lone
    // E9, for instance, comes out as C3 A9.
    if (IsValidUtf8(text)) {
        for (char c : text)
            out.push_back(IsControl(static_cast<unsigned char>(c)) ? ' ' : c);
        return out;
    }
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte))
            out.push_back(' ');
        else
            AppendUtf8(out, Windows1252Char(byte));
    }
    return out;
}

namespace {

// Works on single bytes even in UTF-8, because the five escaped characters are ASCII and never
// occur inside a multi-byte sequence.
void AppendEscaped(std::string& out, char c)
{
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

} // namespace

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
        AppendEscaped(out, c);
    return out;
}

namespace {

// The title as shown and escaped; UTF-8 text, the usual case, in one pass
// without a copy in between.
std::string PageTitle(std::string_view itemName)
{
    if (itemName.empty())
        return "Buy Now";
    if (!IsValidUtf8(itemName))
        return HtmlEscape(ShownText(itemName));
    std::string title;
    title.reserve(itemName.size() + 16);
    for (char c : itemName) {
        if (IsControl(static_cast<unsigned char>(c)))
            title.push_back(' ');
        else
            AppendEscaped(title, c);
    }
    return title;
}

bool NeedsEscaping(std::string_view text)
{
    // This set must match the cases of AppendEscaped: a character missing here would reach the
    // attribute unescaped.
    return text.find_first_of("&<>\"'") != std::string_view::npos;
}

} // namespace

void WriteButtonPage(const TButtonPageContent& content, const std::function<void(std::string_view)>& write)
{
    const std::string title = PageTitle(content.ItemName);
    write("<!DOCTYPE html>\n"
          "<html lang=\"en\">\n"
          "<head>\n"
          "<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<title>");
    write(title);
    write("</title>\n"
          "</head>\n"
          "<body>\n"
          "<h1>");
    write(title);
    write("</h1>\n");
    if (!content.PaymentLink.empty()) {
        write("<p><a class=\"paypal-link\" href=\"");
        // The escaped string lives only until this statement ends, so `write` must use or copy
        // each piece before it returns.
        write(HtmlEscape(content.PaymentLink));
        write("\" style=\"display:inline-block;padding:0.6em 1.6em;border-radius:1.2em;background:#ffc439;"
              "color:#111;font:bold 1em sans-serif;text-decoration:none\">Pay with PayPal</a></p>\n");
    }
    // The closing tags are written here as well, since the ones at the end belong to the form's
    // last piece.
    if (content.Encrypted.empty()) {
        write("</body>\n"
              "</html>\n");
        return;
    }
    write("<form method=\"post\" action=\"");
    write(content.Sandbox ? PayPalSandboxAction : PayPalLiveAction);
    write("\">\n"
          "<input type=\"hidden\" name=\"cmd\" value=\"_s-xclick\">\n"
          "<input type=\"hidden\" name=\"encrypted\" value=\"");
    // PEM text never needs escaping; anything else is escaped all the same.
    if (NeedsEscaping(content.Encrypted))
        write(HtmlEscape(content.Encrypted));
    else
        write(content.Encrypted);
    write("\">\n"
          "<input type=\"image\" name=\"submit\" "
          "src=\"https://www.paypalobjects.com/en_US/i/btn/btn_buynow_LG.gif\" alt=\"Buy Now\">\n"
          "</form>\n"
          "</body>\n"
          "</html>\n");
}

std::string BuildButtonPage(const TButtonPageContent& content)
{
    std::string page;
    WriteButtonPage(content, [&page](std::string_view piece) { page.append(piece); });
    return page;
}

} // namespace dodediz::encrypt
