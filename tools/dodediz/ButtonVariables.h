#pragma once

#include "base/Utf8Text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz::encrypt {

using dodediz::IsValidUtf8;

// One PayPal button variable, "name=value". The value is a view into the
// text it was split from (or a constant), so a value of megabytes is never
// copied: the text must outlive the pairs.
struct TButtonVariable {
    std::string Name;
    std::string_view Value;

    bool operator==(const TButtonVariable&) const = default;
};

// Splits the variables argument of a batch line into pairs. Text in the
// window's form (see SplitWindowVariables) is read by that form. Any other
// text is read by the general rule: a comma starts a new pair only when a
// name (letters, digits, '_') and '=' follow it at once, so an item name such
// as "Shirt, red" stays whole. Either way blanks and tabs around a value are
// trimmed and pairs whose value is then empty are left out.
// Fails with EDodedizError when the text does not begin with "name=", or
// when a name is given twice (PayPal would see two prices or two sellers).
std::vector<TButtonVariable> SplitButtonVariables(std::string_view text);

// The window's form: the thirteen variables it writes, in its order,
//
//   cmd=_xclick,business=B,item_name=N,item_number=I,amount=A,
//   currency_code=C,lc=L,cert_id=K,no_shipping=0|1,no_note=1,return=R,
//   cancel_return=U,bn=PP-BuyNowBF
//
// (one line, no blanks added). The values B to U may hold any text, commas
// and "name=" included, so they are found by their fixed neighbours: each
// of cancel_return, return, no_note, no_shipping, cert_id, lc,
// currency_code, amount and item_number starts at the last ",name=" of its
// own name before the variable after it; item_name starts at the first
// ",item_name=" after "business="; business is what lies between. A value
// is therefore read whole unless business holds ",item_name=", or a value
// from item_number on holds "," its own name "=" (an id holding
// ",item_number="); the item name may hold anything. Whatever the values,
// the pairs are these thirteen names and no others. Nothing when the text is
// not in this form: no_shipping must be 0 or 1 and no_note 1.
std::optional<std::vector<TButtonVariable>> SplitWindowVariables(std::string_view text);

// The value of the named variable, or nullptr.
const std::string_view* FindButtonVariable(const std::vector<TButtonVariable>& variables, std::string_view name);

// Fails with EDodedizError naming the first of `business` and `cert_id` that
// is missing: PayPal refuses encrypted data without them.
void CheckRequiredVariables(const std::vector<TButtonVariable>& variables);

// When a value holds bytes above ASCII and no `charset` is given, appends
// `charset=utf-8`, or `charset=windows-1252` when the bytes are not UTF-8,
// so PayPal shows accented names as typed.
void AddCharsetVariable(std::vector<TButtonVariable>& variables);

// The data that is signed and encrypted: "name=value" lines joined by LF.
std::string ButtonData(const std::vector<TButtonVariable>& variables);

} // namespace dodediz::encrypt
