// Splits any bytes as the encryption tool's variables argument and checks
// the pairs: each is a name and a trimmed, non-empty value; names are never
// repeated; together they rebuild the text by the general rule or, for text
// in the window's form, are the window's names in its order and read back
// the same from the window's text of their values. Then the charset choice
// and the signed data are made from them.

#include "FuzzSupport.h"

#include "ButtonVariables.h"
#include "base/EDodedizError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace dodediz;
using namespace dodediz::encrypt;
using namespace dodediz::fuzz;

namespace {

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Length of "name=" at `at`, or 0.
std::size_t NameAt(std::string_view text, std::size_t at)
{
    std::size_t end = at;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    return end > at && end < text.size() && text[end] == '=' ? end - at + 1 : 0;
}

// Checks that the pairs rebuild the text: starting at its first byte, the
// text is a run of items "name=value" joined by commas, where a comma joins
// only when "name=" follows it at once. Each pair is such an item with the
// blanks and tabs around its value taken off; an item whose value is then
// empty gave no pair. Returns an error text, or empty when all holds.
std::string Rebuild(std::string_view text, const std::vector<TButtonVariable>& pairs)
{
    std::size_t pos = 0;
    std::size_t next = 0; // the next pair to match
    while (true) {
        const std::size_t nameLength = NameAt(text, pos);
        if (nameLength == 0)
            return "an item does not begin with a name and '=' at " + std::to_string(pos);
        const std::string_view name = text.substr(pos, nameLength - 1);
        // The item's value is the longest run up to a comma that can join.
        std::size_t end = pos + nameLength;
        while (end < text.size() && !(text[end] == ',' && NameAt(text, end + 1) != 0))
            ++end;
        std::string_view value = text.substr(pos + nameLength, end - pos - nameLength);
        while (!value.empty() && IsBlank(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && IsBlank(value.back()))
            value.remove_suffix(1);
        if (!value.empty()) {
            if (next == pairs.size())
                return "an item with a value gave no pair: " + std::string(name);
            if (pairs[next].Name != name || pairs[next].Value != value)
                return "pair " + std::to_string(next) + " is " + Visible(pairs[next].Name) + "="
                    + Visible(pairs[next].Value) + ", the text has " + Visible(name) + "=" + Visible(value);
            ++next;
        }
        if (end == text.size())
            break;
        pos = end + 1;
    }
    return next == pairs.size() ? "" : "more pairs than items";
}

// The window's variables in its order, and the two fixed values inside.
const char* const WindowNames[] = { "cmd", "business", "item_name", "item_number", "amount", "currency_code", "lc",
    "cert_id", "no_shipping", "no_note", "return", "cancel_return", "bn" };

// Checks pairs read by the window's form. Returns an error text, or empty.
std::string CheckWindowPairs(const std::vector<TButtonVariable>& pairs)
{
    std::string values[std::size(WindowNames)];
    std::size_t at = 0;
    for (const auto& pair : pairs) {
        while (at < std::size(WindowNames) && pair.Name != WindowNames[at])
            ++at;
        if (at == std::size(WindowNames))
            return "the name " + Visible(pair.Name) + " is not the window's, or out of its order";
        values[at++] = pair.Value;
    }
    if (pairs.empty() || pairs.front().Name != "cmd" || pairs.front().Value != "_xclick" || pairs.back().Name != "bn"
        || pairs.back().Value != "PP-BuyNowBF")
        return "cmd and bn are not the window's";
    if (values[9] != "1" || (values[8] != "0" && values[8] != "1"))
        return "no_note or no_shipping is not the window's";
    // The form reads every value whole unless business holds ",item_name="
    // or a later value its own ",name=".
    if (values[1].find(",item_name=") != std::string::npos)
        return "";
    for (std::size_t k = 3; k + 1 < std::size(WindowNames); ++k) {
        if (values[k].find("," + std::string(WindowNames[k]) + "=") != std::string::npos)
            return "";
    }
    std::string text = "cmd=_xclick";
    for (std::size_t k = 1; k < std::size(WindowNames); ++k)
        text.append(",").append(WindowNames[k]).append("=").append(k == 12 ? "PP-BuyNowBF" : values[k]);
    auto again = SplitWindowVariables(text);
    if (!again)
        return "the window's text of the values is not read by the window's form";
    if (*again != pairs)
        return "the window's text of the values reads back otherwise: " + Visible(text);
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16 * 1024)
        return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<TButtonVariable> pairs;
    try {
        pairs = SplitButtonVariables(text);
    } catch (const EDodedizError& e) {
        const std::string message = e.what();
        if (NameAt(text, 0) == 0) {
            FUZZ_CHECK(
                message == "The button variables do not begin with a name and \"=\"", "the no-name message", message);
            return 0;
        }
        // Otherwise a name was given twice with a value each time.
        const std::string prefix = "Variable \"";
        const std::string suffix = "\" is given twice";
        FUZZ_CHECK(message.size() > prefix.size() + suffix.size() && message.compare(0, prefix.size(), prefix) == 0
                && message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0,
            "the given-twice message", message);
        return 0;
    }

    FUZZ_CHECK(NameAt(text, 0) != 0, "a text without a leading name fails", Visible(text));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& pair = pairs[i];
        FUZZ_CHECK(!pair.Name.empty(), "names are not empty", Visible(text));
        for (char c : pair.Name)
            FUZZ_CHECK(IsNameChar(c), "names hold letters, digits and '_'", Visible(text));
        FUZZ_CHECK(!pair.Value.empty() && !IsBlank(pair.Value.front()) && !IsBlank(pair.Value.back()),
            "values are trimmed and not empty", Visible(text));
        for (std::size_t k = 0; k < i; ++k)
            FUZZ_CHECK(pairs[k].Name != pair.Name, "no name twice", Visible(text));
        FUZZ_CHECK(FindButtonVariable(pairs, pair.Name) == &pair.Value, "a name finds its own pair", Visible(text));
    }
    if (SplitWindowVariables(text)) {
        const std::string broken = CheckWindowPairs(pairs);
        FUZZ_CHECK(broken.empty(), "the window's form reads the window's variables", Visible(text) + ": " + broken);
    } else {
        const std::string broken = Rebuild(text, pairs);
        FUZZ_CHECK(broken.empty(), "the pairs rebuild the text", Visible(text) + ": " + broken);
    }

    // The charset is added only for bytes above ASCII and never replaces
    // one that was given.
    const bool hadCharset = FindButtonVariable(pairs, "charset") != nullptr;
    bool nonAscii = false;
    for (const auto& pair : pairs) {
        for (char c : pair.Value)
            nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
    }
    const std::size_t before = pairs.size();
    AddCharsetVariable(pairs);
    FUZZ_CHECK(
        pairs.size() == before + (!hadCharset && nonAscii ? 1 : 0), "charset added only when needed", Visible(text));

    // The signed data: one "name=value" line per pair.
    const std::string signedData = ButtonData(pairs);
    std::size_t lines = signedData.empty() ? 0 : 1;
    for (char c : signedData)
        lines += c == '\n' ? 1 : 0;
    std::size_t valueBreaks = 0;
    for (const auto& pair : pairs) {
        for (char c : pair.Value)
            valueBreaks += c == '\n' ? 1 : 0;
    }
    FUZZ_CHECK(lines == pairs.size() + valueBreaks, "one data line per pair, besides line breaks in values");
    return 0;
}
