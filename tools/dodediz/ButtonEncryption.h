#pragma once

#include <functional>
#include <string>

namespace dodediz::encrypt {

// The three files of a batch line: the seller's certificate and private key
// (PEM or DER) and PayPal's public certificate.
struct TButtonKeyFiles {
    std::string SellerCert;
    std::string SellerKey;
    std::string PayPalCert;
};

// Signs `data` as PKCS#7 signed data with the seller's key and certificate
// (content embedded, signer certificate included, binary), envelopes the
// signed bytes for PayPal's certificate with DES-EDE3-CBC and returns the
// envelope as PEM text. An encrypted seller key is opened with `passphrase`
// (nullptr when none is set). Certificates outside their validity period
// are reported through `warn` and still used. Every other problem fails
// with EDodedizError naming the file; no key material is ever part of a
// message.
std::string EncryptButtonData(const std::string& data, const TButtonKeyFiles& files, const char* passphrase,
    const std::function<void(const std::string&)>& warn);

} // namespace dodediz::encrypt
