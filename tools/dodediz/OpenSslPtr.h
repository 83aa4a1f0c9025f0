#pragma once

#include "base/EDodedizError.h"

#include <climits>
#include <memory>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace dodediz::encrypt {

// The one way the tool holds objects of the crypto library: each is freed
// with its own function, for std::unique_ptr<X509, TOpenSslFree<X509_free>>
// and, as a deleter object, for std::shared_ptr.
template<auto Free> struct TOpenSslFree {
    template<class T> void operator()(T* p) const { Free(p); }
};

template<class T, auto Free> using TOpenSslPtr = std::unique_ptr<T, TOpenSslFree<Free>>;

using TBio = TOpenSslPtr<BIO, BIO_free>;
using TPkcs7 = TOpenSslPtr<PKCS7, PKCS7_free>;
using TMemoryBuffer = TOpenSslPtr<BUF_MEM, BUF_MEM_free>;
using TDigestContext = TOpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;

// Bytes the library allocated for us (OPENSSL_free is a macro).
struct TOpenSslBytesFree {
    void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
using TOpenSslBytes = std::unique_ptr<unsigned char, TOpenSslBytesFree>;

// A certificate list that does not own its certificates (sk_X509_free is a
// macro too).
struct TX509StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using TX509Stack = std::unique_ptr<STACK_OF(X509), TX509StackFree>;

// A read-only memory BIO over bytes that outlive it; nothing is copied.
inline TBio MemoryBio(std::string_view bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw EDodedizError("The button is too large to be signed");
    TBio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio)
        throw EDodedizError("Out of memory");
    return bio;
}

} // namespace dodediz::encrypt
