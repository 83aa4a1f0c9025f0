#include "LeanCrypto.h"

#include <string_view>

#include <openssl/core_dispatch.h>
#include <openssl/crypto.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

namespace dodediz::encrypt {

namespace {

constexpr const char* TripleDesName = "DES-EDE3-CBC";

// The provider offering one cipher: its algorithm list, and the context of
// the provider whose implementation it is.
OSSL_ALGORITHM OneCipher[2] = {};
void* CipherProviderContext = nullptr;

const OSSL_ALGORITHM* QueryOneCipher(void* /*provctx*/, int operation, int* noCache)
{
    *noCache = 0;
    return operation == OSSL_OP_CIPHER ? OneCipher : nullptr;
}

int StartOneCipherProvider(
    const OSSL_CORE_HANDLE* /*handle*/, const OSSL_DISPATCH* /*in*/, const OSSL_DISPATCH** out, void** provctx)
{
    static const OSSL_DISPATCH functions[] = {
        { OSSL_FUNC_PROVIDER_QUERY_OPERATION, reinterpret_cast<void (*)(void)>(QueryOneCipher) },
        { 0, nullptr },
    };
    *out = functions;
    // The implementation gets the context it was written for.
    *provctx = CipherProviderContext;
    return 1;
}

// True when `name` is one of `names` ("NAME:ALIAS:OID"; names ignore case).
bool HasName(const char* names, std::string_view name)
{
    std::string_view rest = names ? names : "";
    while (!rest.empty()) {
        auto end = rest.find(':');
        std::string_view candidate = rest.substr(0, end);
        if (candidate.size() == name.size() && OPENSSL_strncasecmp(candidate.data(), name.data(), name.size()) == 0)
            return true;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return false;
}

// The library context holding only the one-cipher provider, or nothing.
OSSL_LIB_CTX* OneCipherContext()
{
    OSSL_PROVIDER* defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    if (!defaultProvider)
        return nullptr;
    // The list stays in use for the life of the process, so it is not
    // handed back.
    int noCache = 0;
    const OSSL_ALGORITHM* ciphers = OSSL_PROVIDER_query_operation(defaultProvider, OSSL_OP_CIPHER, &noCache);
    for (const OSSL_ALGORITHM* cipher = ciphers; cipher && cipher->algorithm_names; ++cipher) {
        if (HasName(cipher->algorithm_names, TripleDesName)) {
            OneCipher[0] = *cipher;
            break;
        }
    }
    if (!OneCipher[0].algorithm_names)
        return nullptr;
    CipherProviderContext = OSSL_PROVIDER_get0_provider_ctx(defaultProvider);

    // Kept for the life of the process, like the default context.
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (!context || !OSSL_PROVIDER_add_builtin(context, "dodediz-des-ede3-cbc", StartOneCipherProvider)
        || !OSSL_PROVIDER_load(context, "dodediz-des-ede3-cbc")) {
        OSSL_LIB_CTX_free(context);
        return nullptr;
    }
    return context;
}

} // namespace

void StartLeanCrypto()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT
            | OPENSSL_INIT_NO_ADD_ALL_CIPHERS | OPENSSL_INIT_NO_ADD_ALL_DIGESTS,
        nullptr);
    // Before the first random byte; a library that refuses keeps its default.
    RAND_set_DRBG_type(nullptr, "HASH-DRBG", nullptr, nullptr, "SHA256");
}

EVP_CIPHER* FetchTripleDesCbc()
{
    static OSSL_LIB_CTX* const context = OneCipherContext();
    if (context) {
        if (EVP_CIPHER* cipher = EVP_CIPHER_fetch(context, TripleDesName, nullptr))
            return cipher;
    }
    return EVP_CIPHER_fetch(nullptr, TripleDesName, nullptr);
}

} // namespace dodediz::encrypt
