#pragma once

#include "links/PayPalEnvironment.h"

#include <optional>
#include <string>

namespace dodediz {

class ISecretStore;
struct TCredentialSearch;

// The REST app's client id and secret, and where they came from, so that a
// refused secret can say which one it was. The secret is never printed.
struct TPayPalCredentials {
    std::string ClientId;
    std::string ClientSecret;
    // Where they came from, as a message names it: the variable
    // "DODEDIZ_PAYPAL_CLIENT_SECRET", the store ("the Secret Service"), the
    // credentials file's name, or "this session" (typed into the window).
    std::string Source;

    // The first of: DODEDIZ_PAYPAL_CLIENT_ID and DODEDIZ_PAYPAL_CLIENT_SECRET;
    // the secret store's entry of the environment (no store: nullptr); the
    // lines client_id=... and client_secret=... of the environment's
    // credentials file, which must be a regular file of the user's own that
    // group and others may not read or write, as OpenSSH treats a private
    // key. Fails with EDodedizError saying what is missing and the ways to
    // give them, in one line; a store that cannot be used (missing, locked,
    // silent) is said there too.
    static TPayPalCredentials Load(TPayPalEnvironment environment, ISecretStore* store);

    // The same search, telling what it found instead of failing when it
    // found nothing (a damaged or unsafe file still fails).
    static TCredentialSearch Find(TPayPalEnvironment environment, ISecretStore* store);

    // Whether DODEDIZ_PAYPAL_CLIENT_ID or ..._SECRET is set: they come
    // before anything stored.
    static bool InEnvironment();

    // The credentials file of the environment:
    // $XDG_CONFIG_HOME/dodediz/paypal-credentials (~/.config/dodediz/ when
    // XDG_CONFIG_HOME is not set; %APPDATA%\dodediz\ on Windows) for the
    // live site, paypal-credentials-sandbox beside it for the sandbox.
    static std::string FileName(TPayPalEnvironment environment);

    // Writes the environment's credentials file, for its owner alone, its
    // folder made where missing. Fails with EDodedizError.
    static void WriteFile(TPayPalEnvironment environment, const std::string& clientId, const std::string& secret);

    // Keeps them for the environment: in the store, or in the credentials
    // file where no store can be used and `fileIfNoStore`. Returns where
    // they went, as a message names it. Fails with ESecretStoreUnavailable
    // when the store cannot be used and the file may not be written.
    std::string Keep(TPayPalEnvironment environment, ISecretStore* store, bool fileIfNoStore) const;
};

// What a search for credentials found.
struct TCredentialSearch {
    std::optional<TPayPalCredentials> Found;
    // Whether the store answered (it then holds no entry when nothing was
    // found), and else why it cannot be used; empty without a store.
    bool StoreAnswered = false;
    std::string StoreProblem;
    // When nothing was found: what is missing and the ways to give them,
    // in one line.
    std::string Missing;
};

// Overwrites the string's bytes before it is let go.
void WipeSecret(std::string& secret) noexcept;

} // namespace dodediz
