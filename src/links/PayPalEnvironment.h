#pragma once

#include <string>

namespace dodediz {

// Which PayPal a REST app belongs to: its live site or its sandbox. Each
// has its own apps, and so its own credentials.
enum class TPayPalEnvironment { Live, Sandbox };

// "live" or "sandbox".
const char* EnvironmentName(TPayPalEnvironment environment);

// The PayPal the pages of `folder` ("" for the current one) are made for,
// which their links are made at too: the sandbox when DODEDIZ_SANDBOX=1, or
// else when the folder's paypal_cert_pem.txt is PayPal's sandbox
// certificate (CN=sandbox_api...), the live site otherwise.
TPayPalEnvironment PayPalEnvironmentOf(const std::string& folder);

} // namespace dodediz
