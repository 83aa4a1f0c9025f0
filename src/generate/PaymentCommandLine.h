#pragma once

#include <string>
#include <string_view>

namespace dodediz {

class TProduct;
class TProject;

// The batch line that calls the encryption tool for one product: three key
// files, the PayPal button variables in one double-quoted argument and the
// page to write in another, with the settings of the given job (its last
// save or load, not the window's fields). Values never leave their quotes
// or their line.
std::string BuildCommandLine(const TProduct& product, const TProject& job);

// The button variables of that line as the encryption tool receives them,
// without their quotes: "cmd=_xclick,business=...,bn=PP-BuyNowBF".
std::string BuildButtonVariables(const TProduct& product, const TProject& job);

// A value as the encryption tool receives it from the batch line and signs
// it: quotes, line breaks and NUL bytes made blanks, blanks and tabs at its
// ends trimmed. A Payment Link carries the product's name and id so too, so
// that the page's line and the link sell the same.
std::string ButtonValue(std::string_view value);

// The product's page file name ("NAME.htm"): the name with '"', CR, LF, NUL,
// '\', '/' and ':' turned into blanks, so the page always lies in the working
// directory.
std::string PageFileName(const TProduct& product);

} // namespace dodediz
