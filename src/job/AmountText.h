#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// The one text form of amounts and the one conversion back. Both use the
// process-wide decimal separator (TDecimalSeparator).

// Never fails. At most 15 significant digits (16 for a positive value with
// 15 integer digits), exponent form for very large or very small magnitudes
// ("19.95", "-0", "1E20", "5E-6"); "NAN", "INF" and "-INF" for what is not
// an amount.
std::string AmountToText(double amount);

// Fails with EDodedizError: "\"%s\" is an invalid float" (the text as given)
// or "Floating point overflow". Below the smallest double gives a (signed)
// zero. Does not depend on the C locale.
double TextToAmount(std::string_view text);

// The decimal separator of every amount text in the process: '.' unless a
// TDecimalSeparator object sets another for as long as it lives. The main
// window holds one that sets '.', whatever the user's locale says; a test
// that wants another holds its own.
class TDecimalSeparator {
public:
    explicit TDecimalSeparator(char separator);
    // Puts back the separator that was set before this one.
    ~TDecimalSeparator();
    TDecimalSeparator(const TDecimalSeparator&) = delete;
    TDecimalSeparator& operator=(const TDecimalSeparator&) = delete;

    static char Current();

private:
    char FPrevious;
};

} // namespace dodediz
