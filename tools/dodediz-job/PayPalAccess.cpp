/*
 * Gathers the choices the PayPal commands share, so that they agree on when an unlock prompt is
 * allowed, which environment is meant and how it is worded.
 */
#include "PayPalAccess.h"

#include "links/ISecretStore.h"

namespace dodediz::jobcli {

std::unique_ptr<ISecretStore> CommandLineSecretStore(bool mayPrompt)
{
    TSecretStoreOptions options;
    options.AllowUnlockPrompt = mayPrompt;
    return MakeSystemSecretStore(options);
}

TPayPalEnvironment LoginEnvironment(bool sandboxOption)
{
    // The option wins outright; without it the empty folder name means the current folder.
    return sandboxOption ? TPayPalEnvironment::Sandbox : PayPalEnvironmentOf("");
}

std::string EnvironmentText(TPayPalEnvironment environment)
{
    return environment == TPayPalEnvironment::Sandbox ? "PayPal's sandbox" : "PayPal's live site";
}

} // namespace dodediz::jobcli
