#pragma once

#ifdef _WIN32

#include "links/ISecretStore.h"

namespace dodediz {

// The Windows Credential Manager: one generic credential per PayPal
// environment ("Dodediz/PayPal REST app/live"), the client id as its user
// name and the secret's UTF-8 bytes as its blob, kept for the user on this
// computer only. Its calls are local and never prompt, so they need no bound.
class TCredentialManagerStore : public ISecretStore {
public:
    std::string Name() const override;
    std::optional<TStoredCredentials> Read(TPayPalEnvironment environment) override;
    void Write(TPayPalEnvironment environment, const TStoredCredentials& credentials) override;
    bool Remove(TPayPalEnvironment environment) override;
};

} // namespace dodediz

#endif
