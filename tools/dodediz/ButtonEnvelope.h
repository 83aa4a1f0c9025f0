#pragma once

#include "KeyFileFields.h"

#include <string>
#include <string_view>

namespace dodediz::encrypt {

// The names of the three files, for error messages.
struct TButtonKeyFiles;

// Signs `data` with the seller's RSA key and envelopes the signed bytes for
// PayPal, writing both PKCS#7 structures directly and using the crypto
// library only for its primitives (SHA-256, RSA, DES-EDE3-CBC, random
// bytes). The result is what the library's own PKCS#7 signing and
// enveloping write for the same input: signed data with the content
// embedded, the signer certificate and the attributes content type, signing
// time, message digest and S/MIME capabilities, signed with SHA-256 and
// RSA PKCS#1 v1.5; then enveloped data for PayPal's certificate (RSA
// PKCS#1 v1.5 key transport) with DES-EDE3-CBC, as PEM text.
// The key must belong to the seller's certificate. Fails with EDodedizError
// when a crypto operation fails.
std::string SignAndEnvelope(std::string_view data, const TCertificateFields& seller, const TRsaPrivateKey& sellerKey,
    const TCertificateFields& paypal, const TButtonKeyFiles& files);

} // namespace dodediz::encrypt
