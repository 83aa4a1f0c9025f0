#pragma once

#include <string>
#include <vector>

namespace dodediz {

// What makes the encrypted Buy Now data of products, for the pages of a
// catalogue: signed with the seller's key and enveloped for PayPal, as the
// encryption tool makes a page's. The catalogue reaches the tool's
// cryptography only through it.
class IButtonForms {
public:
    struct TForm {
        std::string Encrypted; // the envelope as PEM text; empty when none was made
        std::string Error; // why not, as the tool says it
    };

    virtual ~IButtonForms() = default;

    // For each product's button variables (as its batch line carries them,
    // BuildButtonVariables), its form. Warnings about the key files (an
    // expired certificate) are added to `warnings`, each once.
    virtual std::vector<TForm> Encrypt(const std::vector<std::string>& variables, std::vector<std::string>& warnings)
        = 0;
};

} // namespace dodediz
