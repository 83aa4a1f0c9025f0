#include "job/PayPalAmount.h"

#include "base/AsciiText.h"

#include <array>
#include <cmath>

namespace dodediz {

namespace {

constexpr std::array<std::string_view, 3> WholeCurrencies { "JPY", "HUF", "TWD" };

// Above this the cents of a double are no longer exact.
constexpr double LargestExactCents = 9007199254740992.0; // 2^53

} // namespace

int CurrencyDecimals(std::string_view currency)
{
    for (std::string_view whole : WholeCurrencies) {
        if (SameIgnoringAsciiCase(currency, whole))
            return 0;
    }
    return 2;
}

std::optional<std::string> PayPalAmountValue(double amount, std::string_view currency)
{
    if (!std::isfinite(amount) || amount <= 0)
        return std::nullopt;
    const int decimals = CurrencyDecimals(currency);
    const double scale = decimals == 0 ? 1.0 : 100.0;
    const double units = std::round(amount * scale);
    if (units < 1 || units > LargestExactCents)
        return std::nullopt;
    // The amount as typed is the nearest double to a text of at most these
    // decimals, or it carries more of them.
    if (units / scale != amount)
        return std::nullopt;
    const auto whole = static_cast<unsigned long long>(units);
    if (decimals == 0)
        return std::to_string(whole);
    std::string cents = std::to_string(whole % 100);
    if (cents.size() < 2)
        cents.insert(0, "0");
    return std::to_string(whole / 100) + "." + cents;
}

} // namespace dodediz
