#include "TThreadCrypto.h"
#include "OpenSslPtr.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/params.h>

namespace dodediz::encrypt {

namespace {

// The numbers of a private key are wiped before they are freed.
struct TKeyNumbersFree {
    void operator()(OSSL_PARAM* numbers) const
    {
        for (OSSL_PARAM* p = numbers; p->key; ++p) {
            if (p->data)
                OPENSSL_cleanse(p->data, p->data_size);
        }
        OSSL_PARAM_free(numbers);
    }
};

std::shared_ptr<X509> CopyCertificate(X509* shared, OSSL_LIB_CTX* context)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(shared, &der);
    TOpenSslBytes held(der);
    if (length <= 0)
        return nullptr;
    X509* own = X509_new_ex(context, nullptr);
    const unsigned char* p = der;
    if (!own || !d2i_X509(&own, &p, length)) {
        X509_free(own);
        return nullptr;
    }
    return std::shared_ptr<X509>(own, TOpenSslFree<X509_free>());
}

// The key's numbers handed from one context to the other; nothing is
// decoded again, so an encrypted key's passphrase is used only once.
std::shared_ptr<EVP_PKEY> CopyPrivateKey(EVP_PKEY* shared, OSSL_LIB_CTX* context)
{
    OSSL_PARAM* numbers = nullptr;
    if (EVP_PKEY_todata(shared, EVP_PKEY_KEYPAIR, &numbers) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, TKeyNumbersFree> held(numbers);
    TOpenSslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free> make(
        EVP_PKEY_CTX_new_from_name(context, EVP_PKEY_get0_type_name(shared), nullptr));
    EVP_PKEY* own = nullptr;
    if (!make || EVP_PKEY_fromdata_init(make.get()) != 1
        || EVP_PKEY_fromdata(make.get(), &own, EVP_PKEY_KEYPAIR, numbers) != 1)
        return nullptr;
    return std::shared_ptr<EVP_PKEY>(own, TOpenSslFree<EVP_PKEY_free>());
}

// Starting afresh frees only the copies no caller holds: a page that took
// the seller's certificate keeps it while PayPal's is copied.
template<class T, class Entry, class Copy, class Checked>
std::shared_ptr<T> CopyFor(std::map<const T*, Entry>& copies, std::size_t maxCopies, const std::shared_ptr<T>& shared,
    Copy copy, Checked& checked)
{
    auto found = copies.find(shared.get());
    if (found != copies.end())
        return found->second.Own;
    std::shared_ptr<T> own = copy(shared.get());
    ERR_clear_error();
    if (!own)
        return nullptr;
    if (copies.size() >= maxCopies) {
        copies.clear();
        checked.clear();
    }
    copies[shared.get()] = { shared, own };
    return own;
}

} // namespace

void TThreadCrypto::TContextFree::operator()(OSSL_LIB_CTX* context) const
{
    OSSL_LIB_CTX_free(context);
}

TThreadCrypto& TThreadCrypto::Current()
{
    thread_local TThreadCrypto crypto;
    return crypto;
}

TThreadCrypto::TThreadCrypto()
    : FContext(OSSL_LIB_CTX_new())
{
    // Without a context of its own (out of memory) the thread uses the
    // shared one: slower side by side, the same pages.
}

TThreadCrypto::~TThreadCrypto()
{
    // The copies belong to the context: they go first.
    FChecked.clear();
    FCertificates.clear();
    FKeys.clear();
}

bool TThreadCrypto::SignatureChecked(const std::shared_ptr<EVP_PKEY>& key, const std::shared_ptr<X509>& cert) const
{
    // Without copies of its own the thread does not know when the shared
    // objects are replaced: every signature is checked.
    return FContext && FChecked.count({ key, cert }) != 0;
}

void TThreadCrypto::SetSignatureChecked(const std::shared_ptr<EVP_PKEY>& key, const std::shared_ptr<X509>& cert)
{
    // The pairs go with the copies when the thread starts afresh.
    if (FContext)
        FChecked.insert({ key, cert });
}

std::shared_ptr<X509> TThreadCrypto::Certificate(const std::shared_ptr<X509>& shared)
{
    if (!FContext)
        return shared;
    return CopyFor(
        FCertificates, MaxCopies, shared, [this](X509* original) { return CopyCertificate(original, FContext.get()); },
        FChecked);
}

std::shared_ptr<EVP_PKEY> TThreadCrypto::PrivateKey(const std::shared_ptr<EVP_PKEY>& shared)
{
    if (!FContext)
        return shared;
    return CopyFor(
        FKeys, MaxCopies, shared, [this](EVP_PKEY* original) { return CopyPrivateKey(original, FContext.get()); },
        FChecked);
}

} // namespace dodediz::encrypt
