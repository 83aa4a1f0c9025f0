/*
 * Takes the first signer's signed attributes, signature and digest algorithm out of a PKCS7
 * structure and checks them with the certificate's public key; a missing part or a failing OpenSSL
 * call counts as no match.
 */
#include "SignatureCheck.h"
#include "OpenSslPtr.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

namespace dodediz::encrypt {

bool SignatureMatchesCertificate(PKCS7* signedData, X509* cert, OSSL_LIB_CTX* context)
{
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(signedData);
    PKCS7_SIGNER_INFO* signer = signers ? sk_PKCS7_SIGNER_INFO_value(signers, 0) : nullptr;
    // Borrowed from the certificate, as the signer is from signedData: neither is freed here.
    EVP_PKEY* publicKey = X509_get0_pubkey(cert);
    if (!signer || !signer->auth_attr || !signer->enc_digest || !signer->digest_alg || !publicKey) {
        ERR_clear_error();
        return false;
    }
    // The signature covers the signed attributes, encoded as a SET.
    unsigned char* attributes = nullptr;
    // PKCS7_ATTR_VERIFY keeps the attributes in the order they are held, where PKCS7_ATTR_SIGN
    // would sort them.
    int length = ASN1_item_i2d(
        reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &attributes, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    TOpenSslBytes held(attributes);
    const char* digest = OBJ_nid2sn(OBJ_obj2nid(signer->digest_alg->algorithm));
    TDigestContext verify(EVP_MD_CTX_new());
    // The length test comes first: a negative length cast to size_t would become a huge one.
    bool verified = length > 0 && digest && verify
        && EVP_DigestVerifyInit_ex(verify.get(), nullptr, digest, context, nullptr, publicKey, nullptr) == 1
        && EVP_DigestVerify(verify.get(), signer->enc_digest->data,
               static_cast<std::size_t>(signer->enc_digest->length), attributes, static_cast<std::size_t>(length))
            == 1;
    ERR_clear_error();
    return verified;
}

} // namespace dodediz::encrypt
