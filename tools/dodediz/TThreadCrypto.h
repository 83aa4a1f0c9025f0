#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>

#include <openssl/evp.h>
#include <openssl/types.h>
#include <openssl/x509.h>

namespace dodediz::encrypt {

// The crypto library's state of one thread: a library context of its own,
// and its own copies of the certificates and keys the pages use. OpenSSL
// keeps its algorithms, their names and their reference counts per context
// under locks, and a key's blinding under the key's lock; threads that make
// pages side by side with shared ones queue on those locks at every page.
// With a context and copies of its own, a thread shares nothing with the
// others while it signs and enciphers. The files are still read and parsed
// once (TKeyFileCache); a copy is made from the parsed object, once per
// thread, and made again when the cache holds a new object for the file.
class TThreadCrypto {
public:
    // The calling thread's state, made at its first use.
    static TThreadCrypto& Current();

    TThreadCrypto();
    ~TThreadCrypto();
    TThreadCrypto(const TThreadCrypto&) = delete;
    TThreadCrypto& operator=(const TThreadCrypto&) = delete;

    OSSL_LIB_CTX* Context() const { return FContext.get(); }
    // This thread's copy of a certificate or key held by the cache;
    // nullptr when the library cannot make one (out of memory). The caller
    // shares the copy: it stays whole while held, also when a later call
    // starts the copies afresh.
    std::shared_ptr<X509> Certificate(const std::shared_ptr<X509>& shared);
    std::shared_ptr<EVP_PKEY> PrivateKey(const std::shared_ptr<EVP_PKEY>& shared);

    // Whether a signature of this thread's copy of `key` already verified
    // with its copy of `cert`. A key's numbers are damaged for every
    // signature or for none, so the first one tells for the rest; a new
    // copy (the file changed) is checked again.
    bool SignatureChecked(const std::shared_ptr<EVP_PKEY>& key, const std::shared_ptr<X509>& cert) const;
    void SetSignatureChecked(const std::shared_ptr<EVP_PKEY>& key, const std::shared_ptr<X509>& cert);

private:
    // Beyond this many copies the thread starts afresh, as the cache does.
    static constexpr std::size_t MaxCopies = 64;
    // A pair whose signature verified; it keeps both copies, so no later
    // copy takes their addresses while it is known.
    using TCheckedPair = std::pair<std::shared_ptr<EVP_PKEY>, std::shared_ptr<X509>>;

    struct TContextFree {
        void operator()(OSSL_LIB_CTX* context) const;
    };
    template<class T> struct TCopy {
        std::shared_ptr<T> Shared; // keeps the original, so its address is not reused
        std::shared_ptr<T> Own;
    };

    std::unique_ptr<OSSL_LIB_CTX, TContextFree> FContext;
    std::map<const X509*, TCopy<X509>> FCertificates;
    std::map<const EVP_PKEY*, TCopy<EVP_PKEY>> FKeys;
    std::set<TCheckedPair> FChecked;
};

} // namespace dodediz::encrypt
