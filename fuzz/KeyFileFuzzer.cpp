// Reads any bytes as a certificate file and as a private key file with the
// encryption tool's own readers, and holds them to the crypto library's
// general decoders. A private key our reader accepts, the library must
// accept too, with the very same numbers. A certificate that the tool's
// fast path accepts (our reader, then the check of the parts it copies)
// must give the library's key numbers, issuer and serial number; the
// library may refuse it only for the parts the tool passes on untouched
// (subject, extensions). Our readers may refuse more (the general path
// then takes over).

#include "FuzzSupport.h"

#include "CertificateCheck.h"
#include "KeyFileFields.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using namespace dodediz::encrypt;
using namespace dodediz::fuzz;

namespace {

using TX509 = std::unique_ptr<X509, decltype(&X509_free)>;
using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TName = std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)>;

const unsigned char* Bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// One of the key's numbers as unsigned big-endian bytes without leading
// zeros, the form our readers give.
std::string Number(const EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        return "<missing " + std::string(name) + ">";
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(value)), '\0');
    BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(value);
    return bytes;
}

void CheckNumber(const EVP_PKEY* key, const char* name, std::string_view ours)
{
    FUZZ_CHECK(Number(key, name) == ours, "a key number differs from the library's", name);
}

void CheckCertificate(std::string_view fileBytes)
{
    auto der = CertificateDer(fileBytes);
    if (!der)
        return;
    auto fields = ReadCertificate(*der);
    if (!fields)
        return;
    FUZZ_CHECK(
        fields->Der.data() >= der->data() && fields->Der.data() + fields->Der.size() <= der->data() + der->size(),
        "the certificate's bytes lie outside the input");

    if (!AreUsedPartsSound(*fields))
        return;
    const unsigned char* n = Bytes(fields->Issuer);
    TName issuer(d2i_X509_NAME(nullptr, &n, static_cast<long>(fields->Issuer.size())), X509_NAME_free);
    FUZZ_CHECK(issuer != nullptr, "an issuer that passed the check and that the library cannot read");

    const unsigned char* p = Bytes(fields->Der);
    TX509 certificate(d2i_X509(nullptr, &p, static_cast<long>(fields->Der.size())), X509_free);
    if (!certificate)
        return;
    const EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    FUZZ_CHECK(key && EVP_PKEY_is_a(key, "RSA"), "an RSA certificate the library sees another key in");
    CheckNumber(key, OSSL_PKEY_PARAM_RSA_N, fields->PublicKey.Modulus);
    CheckNumber(key, OSSL_PKEY_PARAM_RSA_E, fields->PublicKey.Exponent);
    FUZZ_CHECK(X509_NAME_cmp(issuer.get(), X509_get_issuer_name(certificate.get())) == 0,
        "the issuer differs from the library's");
    const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate.get());
    unsigned char* serialDer = nullptr;
    const int serialLength = i2d_ASN1_INTEGER(serial, &serialDer);
    const bool sameSerial = serialLength > 0
        && std::string_view(reinterpret_cast<const char*>(serialDer), static_cast<std::size_t>(serialLength))
            == fields->Serial;
    OPENSSL_free(serialDer);
    FUZZ_CHECK(sameSerial, "the serial number differs from the library's");
}

void CheckPrivateKey(std::string_view fileBytes)
{
    auto der = PrivateKeyDer(fileBytes);
    if (!der)
        return;
    auto fields = ReadRsaPrivateKey(*der);
    if (!fields)
        return;

    const unsigned char* p = Bytes(der->Der);
    const long length = static_cast<long>(der->Der.size());
    TKey key(der->Format == TPrivateKeyDer::Pkcs1 ? d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, length)
                                                  : d2i_AutoPrivateKey(nullptr, &p, length),
        EVP_PKEY_free);
    FUZZ_CHECK(key != nullptr, "a private key our reader takes and the library refuses", Visible(der->Der));
    FUZZ_CHECK(EVP_PKEY_is_a(key.get(), "RSA"), "an RSA key the library reads as another type");
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_N, fields->Public.Modulus);
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_E, fields->Public.Exponent);
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_D, fields->PrivateExponent);
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, fields->Prime1);
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, fields->Prime2);
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, fields->Exponent1);
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, fields->Exponent2);
    CheckNumber(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, fields->Coefficient);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckCertificate(bytes);
    CheckPrivateKey(bytes);
    ERR_clear_error();
    return 0;
}
