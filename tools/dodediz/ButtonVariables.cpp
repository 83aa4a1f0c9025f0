/*
 * Parses the comma-separated variables of a button into an ordered list and writes that list back
 * as the lines to be signed. SplitButtonVariables creates the list, the check and the charset step
 * look names up in it, and ButtonData joins it. AddCharsetVariable has to run before ButtonData,
 * or the charset is not part of the data. Names are compared with case, and neither function that
 * adds to the list adds a name already in it.
 */
#include "ButtonVariables.h"

#include "base/EDodedizError.h"

namespace dodediz::encrypt {

namespace {

// Explicit ranges keep the answer independent of the locale and well defined for bytes above 0x7F,
// which are negative where char is signed.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of "name=" starting at `at`, or 0 when no name and '=' are there.
std::size_t NameAndEqualsAt(std::string_view text, std::size_t at)
{
    // `at` may equal the text's size, as after a trailing comma; the result is then 0 and that
    // comma stays part of the value.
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

} // namespace

std::vector<TButtonVariable> SplitButtonVariables(std::string_view text)
{
    std::vector<TButtonVariable> variables;
    std::size_t nameLength = NameAndEqualsAt(text, 0);
    if (nameLength == 0)
        throw EDodedizError("The button variables do not begin with a name and \"=\"");

    // At the top of each round `pos` is at the start of a name and `nameLength` includes its '='.
    // In "item=Shirt, red,qty=2" the comma at 10 is followed by a blank and skipped; the one at 15
    // is followed by "qty=", so `nextLength` is 4 and the next round starts at 16.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string_view name = text.substr(pos, nameLength - 1);
        std::size_t valueStart = pos + nameLength;
        std::size_t valueEnd = valueStart;
        std::size_t nextLength = 0;
        // The value runs to the first comma that is followed by "name=".
        for (; valueEnd < text.size(); ++valueEnd) {
            if (text[valueEnd] == ',' && (nextLength = NameAndEqualsAt(text, valueEnd + 1)) != 0)
                break;
        }
        std::string_view value = TrimBlanks(text.substr(valueStart, valueEnd - valueStart));
        // Empty values are dropped before the duplicate test, so "amount=,amount=5" is accepted
        // with the value 5.
        if (!value.empty()) {
            if (FindButtonVariable(variables, name))
                throw EDodedizError::Format("Variable \"%s\" is given twice", std::string(name));
            variables.push_back({ std::string(name), std::string(value) });
        }
        if (valueEnd >= text.size())
            break;
        pos = valueEnd + 1;
        nameLength = nextLength;
    }
    return variables;
}

// The pointer leads into the vector, so adding a variable can leave it dangling.
const std::string* FindButtonVariable(const std::vector<TButtonVariable>& variables, std::string_view name)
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
    // A charset given by the seller is kept as it is, without comparing it to the values.
    if (FindButtonVariable(variables, "charset"))
        return;
    bool nonAscii = false;
    bool utf8 = true;
    // One charset covers all values, so a single value that is not UTF-8 turns the answer to
    // windows-1252 for the whole list.
    for (const auto& variable : variables) {
        if (HasNonAscii(variable.Value)) {
            nonAscii = true;
            utf8 = utf8 && IsValidUtf8(variable.Value);
        }
    }
    if (nonAscii)
        variables.push_back({ "charset", utf8 ? "utf-8" : "windows-1252" });
}

std::string ButtonData(const std::vector<TButtonVariable>& variables)
{
    std::string data;
    for (const auto& variable : variables) {
        // An empty `data` marks the first pair, since each pair adds at least its '='. No LF
        // follows the last line.
        if (!data.empty())
            data.push_back('\n');
        data.append(variable.Name).append("=").append(variable.Value);
    }
    return data;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t code;
        if (byte < 0x80) {
            ++i;
            // Lead bytes C0 and C1 could only start overlong two-byte forms, so they fall through
            // to the final branch and two-byte sequences need no range test later.
            continue;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. ED A0 80 gives 0xD800, a surrogate, and E0 80
            // 80 gives 0, an overlong form; both have the right byte pattern and fail only in the
            // range test below.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF)
            || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

} // namespace dodediz::encrypt
