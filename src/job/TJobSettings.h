#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dodediz {

// The currencies a job can be in, as the window's list offers them.
constexpr std::array<std::string_view, 7> JobCurrencies { "USD", "EUR", "AUD", "GBP", "CAD", "HKD", "JPY" };

// The position in JobCurrencies of the first currency equal to `text`
// without regard to ASCII case, or -1 when there is none.
int FindCurrency(std::string_view text);

// The seven PayPal settings that every button of a job shares. They travel
// between the job and the window's setting controls as one value.
struct TJobSettings {
    std::string PayPalUsername;
    std::string CertId;
    std::string Location;
    bool Shipping = false;
    std::string Currency;
    std::string ReturnUrl;
    std::string CancelUrl;

    bool operator==(const TJobSettings&) const = default;
};

} // namespace dodediz
