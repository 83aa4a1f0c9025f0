#pragma once

#include <string_view>

namespace dodediz {

// An amount as spreadsheets show it, then through the same conversion as a
// typed one (TextToAmount): a currency sign or three-letter code before or
// after the number ("$19.95", "19,95 €", "15.00 USD") is taken off, and so
// is grouping that can be read one way only ("1,234.56", "1.234,56",
// "1 234,56" with a no-break space, "1'234.56"). A decimal comma is read
// wherever it stands: in a sheet separated by commas only a quoted field
// can hold one. Exponents ("1E20") are read as typed ones are.
//
// Fails with EDodedizError: "\"%s\" is an invalid float" (as written), the
// conversion's own errors, and for a text of two readings ("1,234",
// "1.234") "\"1,234\" could be 1234 or 1.234: write it without grouping, or
// with all its decimals".
double SheetAmount(std::string_view written);

} // namespace dodediz
