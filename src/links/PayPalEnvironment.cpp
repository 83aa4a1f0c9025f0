/*
 * Chooses between sandbox and live from an environment variable first, then from the folder's
 * certificate.
 */
#include "links/PayPalEnvironment.h"

#include "generate/PayPalRules.h"

#include <cstdlib>
#include <cstring>

namespace dodediz {

const char* EnvironmentName(TPayPalEnvironment environment)
{
    return environment == TPayPalEnvironment::Sandbox ? "sandbox" : "live";
}

TPayPalEnvironment PayPalEnvironmentOf(const std::string& folder)
{
    // Only exactly "1" counts; other values leave the choice to the certificate.
    if (const char* sandbox = std::getenv("DODEDIZ_SANDBOX"); sandbox && std::strcmp(sandbox, "1") == 0)
        return TPayPalEnvironment::Sandbox;
    const std::string certificate = folder.empty() ? "paypal_cert_pem.txt" : folder + "/paypal_cert_pem.txt";
    const auto facts = ReadCertificateFacts(certificate);
    // Without readable facts the answer is Live.
    if (facts && facts->CommonName.find("sandbox_api") != std::string::npos)
        return TPayPalEnvironment::Sandbox;
    return TPayPalEnvironment::Live;
}

} // namespace dodediz
