#pragma once

#include <string>

namespace dodediz {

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
