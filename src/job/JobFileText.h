#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// Text forms of the job file's whole numbers and booleans.

// A signed 32-bit whole number in decimal: optional "+" or "-", then digits
// only. Fails with "\"%s\" is an invalid integer" (empty text included).
int TextToInteger(std::string_view text);

// A number (optional sign, digits, optional "." with digits, optional
// exponent) is true when it is not zero; otherwise "TRUE" or "FALSE" in any
// ASCII letter case. Fails with "\"%s\" is not a valid boolean.".
bool TextToBoolean(std::string_view text);

// "-1" for true, "0" for false.
std::string BooleanToText(bool value);

} // namespace dodediz
