#include "links/ISecretStore.h"

#ifdef _WIN32
#include "links/TCredentialManagerStore.h"
#else
#include "links/TSecretServiceStore.h"
#endif

namespace dodediz {

std::unique_ptr<ISecretStore> MakeSystemSecretStore(const TSecretStoreOptions& options)
{
#ifdef _WIN32
    // The Credential Manager answers at once and never prompts: it has no
    // use for the bounds.
    static_cast<void>(options);
    return std::make_unique<TCredentialManagerStore>();
#else
    return std::make_unique<TSecretServiceStore>(options);
#endif
}

} // namespace dodediz
