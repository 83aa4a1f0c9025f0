#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dodediz::encrypt {

// One PayPal button variable, "name=value".
struct TButtonVariable {
    std::string Name;
    std::string Value;

    bool operator==(const TButtonVariable&) const = default;
};

// Splits the variables argument of a batch line into pairs. A comma starts a
// new pair only when a name (letters, digits, '_') and '=' follow it at once,
// so an item name such as "Shirt, red" stays whole. Blanks and tabs around a
// value are trimmed; pairs whose value is then empty are left out.
// Fails with EDodedizError when the text does not begin with "name=", or
// when a name is given twice (PayPal would see two prices or two sellers).
std::vector<TButtonVariable> SplitButtonVariables(std::string_view text);

// The value of the named variable, or nullptr.
const std::string* FindButtonVariable(const std::vector<TButtonVariable>& variables, std::string_view name);

// Fails with EDodedizError naming the first of `business` and `cert_id` that
// is missing: PayPal refuses encrypted data without them.
void CheckRequiredVariables(const std::vector<TButtonVariable>& variables);

// When a value holds bytes above ASCII and no `charset` is given, appends
// `charset=utf-8`, or `charset=windows-1252` when the bytes are not UTF-8,
// so PayPal shows accented names as typed.
void AddCharsetVariable(std::vector<TButtonVariable>& variables);

// The data that is signed and encrypted: "name=value" lines joined by LF.
std::string ButtonData(const std::vector<TButtonVariable>& variables);

bool IsValidUtf8(std::string_view text);

} // namespace dodediz::encrypt
