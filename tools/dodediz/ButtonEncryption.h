#pragma once

#include "OpenSslPtr.h"

#include <functional>
#include <string>

namespace dodediz::encrypt {

class TKeyFileCache;

// The three files of a batch line: the seller's certificate and private key
// (PEM or DER) and PayPal's public certificate.
struct TButtonKeyFiles {
    std::string SellerCert;
    std::string SellerKey;
    std::string PayPalCert;
};

// Signs `data` as PKCS#7 signed data with the seller's key and certificate
// (content embedded, signer certificate included, binary), checks that the
// signature verifies with the certificate's public key, envelopes the
// signed bytes for PayPal's certificate with DES-EDE3-CBC and returns the
// envelope as PEM text, in the library's own buffer so that it is never
// copied; `data` is let go once it is signed. The files are taken from
// `cache`. An encrypted
// seller key is opened with `passphrase` (nullptr when none is set).
// Certificates outside their validity period, and a key file that others
// than its owner may read, are reported through `warn` and still used.
// Every other problem fails with EDodedizError naming the file; no key
// material is ever part of a message.
TMemoryBuffer EncryptButtonData(std::string data, const TButtonKeyFiles& files, const char* passphrase,
    const std::function<void(const std::string&)>& warn, TKeyFileCache& cache);

} // namespace dodediz::encrypt
