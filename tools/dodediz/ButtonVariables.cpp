/*
 * Turns a comma-separated variables text into name and value pairs, checks and completes them, and
 * joins them into LF-separated lines. SplitButtonVariables tries the fixed window form first and
 * falls back to a general scan; both drop empty values, which the later lookups rely on.
 * AddCharsetVariable has to run before ButtonData for its pair to be in the result. Values remain
 * views into the split text throughout, and ButtonData is the step that copies them.
 */
#include "ButtonVariables.h"

#include "base/EDodedizError.h"

namespace dodediz::encrypt {

namespace {

// Spelled out as ASCII ranges, so the result depends neither on the locale nor on whether char is
// signed.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of "name=" starting at `at`, or 0 when no name and '=' are there.
std::size_t NameAndEqualsAt(std::string_view text, std::size_t at)
{
    // The '=' is counted in the result: "amount=5" gives 7. A comma at the very end of the text
    // leads here with `at` equal to the size, which gives 0.
    std::size_t end = at;
    while (end < text.size() && IsNameChar(text[end]))
        ++end;
    if (end == at || end >= text.size() || text[end] != '=')
        return 0;
    return end - at + 1;
}

std::string_view TrimBlanks(std::string_view text)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool HasNonAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// The variables after business as the window writes them, last first.
constexpr std::string_view WindowNamesFromTheEnd[] = { "cancel_return", "return", "no_note", "no_shipping", "cert_id",
    "lc", "currency_code", "amount", "item_number" };
constexpr std::string_view WindowStart = "cmd=_xclick,business=";
constexpr std::string_view WindowEnd = ",bn=PP-BuyNowBF";

void AddTrimmed(std::vector<TButtonVariable>& variables, std::string_view name, std::string_view value)
{
    value = TrimBlanks(value);
    if (!value.empty())
        variables.push_back({ std::string(name), value });
}

} // namespace

std::optional<std::vector<TButtonVariable>> SplitWindowVariables(std::string_view text)
{
    // The length test also ensures that `next` below starts no lower than `first`.
    if (text.size() < WindowStart.size() + WindowEnd.size() || !text.starts_with(WindowStart)
        || !text.ends_with(WindowEnd))
        return std::nullopt;
    const std::size_t first = WindowStart.size(); // where business's value starts

    // Where each variable's ",name=" starts, found from the end.
    constexpr std::size_t Found = std::size(WindowNamesFromTheEnd);
    std::size_t start[Found + 1];
    std::size_t valueStart[Found + 1];
    std::size_t next = text.size() - WindowEnd.size(); // where the variable after it starts
    for (std::size_t k = 0; k < Found; ++k) {
        const std::string marker = "," + std::string(WindowNamesFromTheEnd[k]) + "=";
        // Without this test the unsigned subtraction below could wrap around. Searching from next
        // - marker.size() makes the marker end at or before `next`, so a value may be empty but
        // never has a negative length.
        if (next < first + marker.size())
            return std::nullopt;
        const std::size_t at = text.rfind(marker, next - marker.size());
        if (at == std::string_view::npos || at < first)
            return std::nullopt;
        start[k] = at;
        valueStart[k] = at + marker.size();
        next = at;
    }
    constexpr std::string_view ItemNameMarker = ",item_name=";
    // Cutting the text at `next`, now the start of item_number, keeps the match wholly in front of
    // it.
    const std::size_t itemName = text.substr(0, next).find(ItemNameMarker, first);
    if (itemName == std::string_view::npos)
        return std::nullopt;

    // The names run backwards, so a value ends where the entry with the next lower index starts:
    // amount (7) ends at start[6], currency_code. Entry 0, cancel_return, ends where the fixed
    // tail begins.
    auto valueOf = [&](std::size_t k) {
        const std::size_t end = k == 0 ? text.size() - WindowEnd.size() : start[k - 1];
        return text.substr(valueStart[k], end - valueStart[k]);
    };
    // no_note and no_shipping, the only fixed values inside the form.
    const std::string_view noShipping = valueOf(3);
    // Compared before trimming, so "no_note= 1" is not the window's form and goes to the general
    // rule.
    if (valueOf(2) != "1" || (noShipping != "0" && noShipping != "1"))
        return std::nullopt;

    std::vector<TButtonVariable> variables;
    variables.push_back({ "cmd", "_xclick" });
    AddTrimmed(variables, "business", text.substr(first, itemName - first));
    const std::size_t itemNameValue = itemName + ItemNameMarker.size();
    AddTrimmed(variables, "item_name", text.substr(itemNameValue, next - itemNameValue));
    // Counts from 8 down to 0, which puts the pairs back in the window's order, item_number first.
    for (std::size_t k = Found; k-- > 0;)
        AddTrimmed(variables, WindowNamesFromTheEnd[k], valueOf(k));
    variables.push_back({ "bn", "PP-BuyNowBF" });
    return variables;
}

std::vector<TButtonVariable> SplitButtonVariables(std::string_view text)
{
    if (auto window = SplitWindowVariables(text))
        return std::move(*window);

    std::vector<TButtonVariable> variables;
    std::size_t nameLength = NameAndEqualsAt(text, 0);
    if (nameLength == 0)
        throw EDodedizError("The button variables do not begin with a name and \"=\"");

    std::size_t pos = 0;
    while (pos < text.size()) {
        // nameLength includes the '='. In "amount=5,lc=US" it is 7, the value is the byte at 7,
        // the comma at 8 ends it, and the next round starts at 9 with length 3.
        std::string_view name = text.substr(pos, nameLength - 1);
        std::size_t valueStart = pos + nameLength;
        std::size_t valueEnd = valueStart;
        std::size_t nextLength = 0;
        // The value runs to the first comma that is followed by "name=".
        for (; valueEnd < text.size(); ++valueEnd) {
            // The length found here becomes the next round's nameLength; a comma inside a value
            // sets it to 0 and the scan goes on.
            if (text[valueEnd] == ',' && (nextLength = NameAndEqualsAt(text, valueEnd + 1)) != 0)
                break;
        }
        std::string_view value = TrimBlanks(text.substr(valueStart, valueEnd - valueStart));
        if (!value.empty()) {
            // Only pairs with a value are compared, so "amount=,amount=5" is accepted and gives
            // one amount.
            if (FindButtonVariable(variables, name))
                throw EDodedizError::Format("Variable \"%s\" is given twice", std::string(name));
            variables.push_back({ std::string(name), value });
        }
        if (valueEnd >= text.size())
            break;
        pos = valueEnd + 1;
        nameLength = nextLength;
    }
    return variables;
}

// The pointer leads into the vector, so adding a variable may invalidate it.
const std::string_view* FindButtonVariable(const std::vector<TButtonVariable>& variables, std::string_view name)
{
    for (const auto& variable : variables) {
        if (variable.Name == name)
            return &variable.Value;
    }
    return nullptr;
}

void CheckRequiredVariables(const std::vector<TButtonVariable>& variables)
{
    for (const char* name : { "business", "cert_id" }) {
        if (!FindButtonVariable(variables, name))
            throw EDodedizError::Format("Variable \"%s\" is missing or empty", name);
    }
}

void AddCharsetVariable(std::vector<TButtonVariable>& variables)
{
    if (FindButtonVariable(variables, "charset"))
        return;
    bool nonAscii = false;
    bool utf8 = true;
    for (const auto& variable : variables) {
        if (HasNonAscii(variable.Value)) {
            nonAscii = true;
            // One charset covers the whole button, so a single value that is not UTF-8 decides for
            // windows-1252.
            utf8 = utf8 && IsValidUtf8(variable.Value);
        }
    }
    if (nonAscii)
        variables.push_back({ "charset", utf8 ? "utf-8" : "windows-1252" });
}

std::string ButtonData(const std::vector<TButtonVariable>& variables)
{
    std::size_t size = 0;
    // The 2 stands for '=' and LF. As no LF follows the last line, this is one byte more than
    // needed: lc=US and a=1 reserve 10 and fill 9.
    for (const auto& variable : variables)
        size += variable.Name.size() + variable.Value.size() + 2;
    std::string data;
    data.reserve(size);
    for (const auto& variable : variables) {
        if (!data.empty())
            data.push_back('\n');
        data.append(variable.Name).append("=").append(variable.Value);
    }
    return data;
}

} // namespace dodediz::encrypt
