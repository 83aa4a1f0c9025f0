#pragma once

#include "TKeyFileCache.h"

#include "catalogue/IButtonForms.h"

#include <string>
#include <vector>

namespace dodediz::encrypt {

// The catalogue's Buy Now forms, made as the encryption tool makes a page's
// (the same variables, signature and envelope) with the three key files of
// one folder, read once, on every core.
class TButtonForms : public IButtonForms {
public:
    // `folder` holds my-pubcert.pem, my-prvkey.pem and paypal_cert_pem.txt
    // ("" for the current one); `workers` 0: one per core.
    explicit TButtonForms(std::string folder, int workers = 0);

    std::vector<TForm> Encrypt(const std::vector<std::string>& variables, std::vector<std::string>& warnings) override;

private:
    std::string FFolder;
    int FWorkers;
    TKeyFileCache FKeys;
};

} // namespace dodediz::encrypt
