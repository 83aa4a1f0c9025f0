#pragma once

#include <string>

namespace dodediz {

// The REST app's client id and secret, and where they came from, so that a
// refused secret can say which one it was. The secret is never printed.
struct TPayPalCredentials {
    std::string ClientId;
    std::string ClientSecret;
    std::string Source; // "DODEDIZ_PAYPAL_CLIENT_SECRET" or the file's name

    // DODEDIZ_PAYPAL_CLIENT_ID and DODEDIZ_PAYPAL_CLIENT_SECRET, or else the
    // lines client_id=... and client_secret=... of
    // $XDG_CONFIG_HOME/dodediz/paypal-credentials (~/.config/dodediz/ when
    // XDG_CONFIG_HOME is not set), which must be a regular file of the
    // user's own that group and others may not read or write, as OpenSSH
    // treats a private key. Fails with EDodedizError saying what is missing.
    static TPayPalCredentials Load();

    // The file Load reads when the environment has no credentials.
    static std::string FileName();
};

} // namespace dodediz
