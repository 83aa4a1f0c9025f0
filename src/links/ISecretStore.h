#pragma once

#include "base/EDodedizError.h"
#include "links/PayPalEnvironment.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace dodediz {

// A REST app's client id and secret as the secret store keeps them.
struct TStoredCredentials {
    std::string ClientId;
    std::string ClientSecret;
};

// The secret store cannot be used now: there is none, it is locked and may
// not be unlocked, or it gave no answer within its bound. The message says
// which, in words a seller reads ("the secret store (the Secret Service) is
// locked").
class ESecretStoreUnavailable : public EDodedizError {
public:
    enum class TReason { Absent, Locked, Silent, Failed };
    ESecretStoreUnavailable(TReason reason, std::string message)
        : EDodedizError(std::move(message))
        , FReason(reason)
    {
    }
    TReason Reason() const { return FReason; }

private:
    TReason FReason;
};

// The system's own store of secrets, one entry per PayPal environment, each
// holding a client id and its secret. Every call returns within the store's
// bound (or the longer bound of an unlock prompt, where prompts are allowed)
// and fails with ESecretStoreUnavailable when the store cannot be used; a
// secret never reaches a message.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;

    // The store as a seller knows it: "the Secret Service" (GNOME Keyring,
    // KWallet), "the Windows Credential Manager".
    virtual std::string Name() const = 0;

    // The entry of the environment, or nothing when there is none.
    virtual std::optional<TStoredCredentials> Read(TPayPalEnvironment environment) = 0;
    // Makes or replaces the entry of the environment.
    virtual void Write(TPayPalEnvironment environment, const TStoredCredentials& credentials) = 0;
    // Removes the entry of the environment; whether there was one.
    virtual bool Remove(TPayPalEnvironment environment) = 0;
};

struct TSecretStoreOptions {
    // Whether a locked store may ask the user to unlock it (the desktop's
    // own prompt). Without it a locked store fails at once.
    bool AllowUnlockPrompt = false;
    // The longest a call waits for the store, without a prompt.
    std::chrono::milliseconds Bound { 5000 };
    // The longest a call waits while the desktop's unlock prompt is shown.
    std::chrono::milliseconds PromptBound { 180000 };
};

// The system's store: the Secret Service through libsecret on Linux, the
// Credential Manager on Windows.
std::unique_ptr<ISecretStore> MakeSystemSecretStore(const TSecretStoreOptions& options = {});

} // namespace dodediz
