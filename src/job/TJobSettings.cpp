/*
 * Turns a currency code into its list position by linear scan: "eur" gives 1, "CHF" -1.
 */
#include "job/TJobSettings.h"

#include "base/AsciiText.h"

namespace dodediz {

int FindCurrency(std::string_view text)
{
    for (std::size_t i = 0; i < JobCurrencies.size(); ++i) {
        if (SameIgnoringAsciiCase(JobCurrencies[i], text))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace dodediz
