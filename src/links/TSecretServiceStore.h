#pragma once

#ifndef _WIN32

#include "links/ISecretStore.h"

namespace dodediz {

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret:
// one item per PayPal environment in the default keyring, labelled so that
// a seller knows it in Seahorse ("Dodediz PayPal REST app (live)"). Every
// call runs libsecret's asynchronous calls on a main context of its own,
// which it iterates until the call completes or its bound runs out: the
// application's own event loop is never run, and no thread is started. A
// call waits for the service for options.Bound in all, plus
// options.PromptBound while the desktop's unlock prompt is shown (only where
// options.AllowUnlockPrompt lets it), plus a quarter of a second for a
// cancelled step to hand back what it holds.
class TSecretServiceStore : public ISecretStore {
public:
    explicit TSecretServiceStore(const TSecretStoreOptions& options);

    std::string Name() const override;
    std::optional<TStoredCredentials> Read(TPayPalEnvironment environment) override;
    void Write(TPayPalEnvironment environment, const TStoredCredentials& credentials) override;
    bool Remove(TPayPalEnvironment environment) override;

private:
    TSecretStoreOptions FOptions;
};

} // namespace dodediz

#endif
