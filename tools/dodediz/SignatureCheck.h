#pragma once

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace dodediz::encrypt {

// Whether the first signature of `signedData` verifies with the public key
// of `cert`. A damaged private key whose public half still matches the
// certificate (a flipped bit in its private numbers) signs without any
// error, but its signature fails here.
bool SignatureMatchesCertificate(PKCS7* signedData, X509* cert);

} // namespace dodediz::encrypt
