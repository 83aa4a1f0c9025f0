#pragma once

#include <openssl/evp.h>

namespace dodediz::encrypt {

// The crypto library spends more time building tables on its first uses
// than on the signature a button needs. For the usual files, which need
// only a few primitives fetched by their current names, it is started so
// that those tables stay small:
// - the tables of old cipher and digest names are not built (the general
//   path needs them: call this only when the usual files were recognised);
// - the random generator is the SHA-256 Hash_DRBG instead of the AES-256
//   CTR_DRBG, both NIST SP 800-90A generators of 256-bit strength: fetching
//   AES for the CTR_DRBG would make the library build a method for each of
//   its hundred-odd ciphers, which costs more than the whole envelope.
// Call it once, before any other use of the library.
void StartLeanCrypto();

// DES-EDE3-CBC for the envelope, fetched without building the other
// ciphers: from a library context of its own whose only provider offers
// just this cipher, the default provider's own implementation handed on
// unchanged. Falls back to a plain fetch. Nothing on failure; the caller
// frees the cipher.
EVP_CIPHER* FetchTripleDesCbc();

} // namespace dodediz::encrypt
