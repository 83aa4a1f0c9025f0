#pragma once

#include <openssl/pkcs7.h>
#include <openssl/types.h>
#include <openssl/x509.h>

namespace dodediz::encrypt {

// Whether the first signature of `signedData` verifies with the public key
// of `cert`. A damaged private key whose public half still matches the
// certificate (a flipped bit in its private numbers) signs without any
// error, but its signature fails here. The check is made in `context`
// (nullptr: the library's shared one).
bool SignatureMatchesCertificate(PKCS7* signedData, X509* cert, OSSL_LIB_CTX* context = nullptr);

} // namespace dodediz::encrypt
