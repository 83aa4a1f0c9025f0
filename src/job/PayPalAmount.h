#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dodediz {

// How many decimals PayPal takes in an amount of the currency: none for the
// Japanese yen, the Hungarian forint and the New Taiwan dollar, two for the
// others ("This currency does not support decimals. Decimal amounts cause an
// error.": https://developer.paypal.com/api/rest/reference/currency-codes/).
int CurrencyDecimals(std::string_view currency);

// The amount as PayPal writes a `value` (^((-?[0-9]+)|(-?([0-9]+)?[.][0-9]+))$,
// https://developer.paypal.com/api/payment-links-buttons/v1/definitions/payment_resource_entity),
// with exactly the currency's decimals ("19.95", "20.00", "1500"). Nothing
// when the amount is zero or below, not finite, too large to be written
// exactly, or has decimals the currency does not carry (19.95 in JPY,
// 19.999 in USD).
std::optional<std::string> PayPalAmountValue(double amount, std::string_view currency);

} // namespace dodediz
