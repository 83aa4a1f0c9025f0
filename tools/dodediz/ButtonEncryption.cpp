#include "ButtonEncryption.h"
#include "OpenSslPtr.h"

#include "SignatureCheck.h"
#include "TKeyFileCache.h"
#include "TThreadCrypto.h"

#include "base/EDodedizError.h"

#include <ctime>
#include <memory>
#include <utility>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace dodediz::encrypt {

namespace {

std::string TimeText(const ASN1_TIME* time)
{
    std::tm tm {};
    if (!ASN1_TIME_to_tm(time, &tm))
        return "an unreadable date";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm) == 0)
        return "an unreadable date";
    return text;
}

} // namespace

void CheckValidity(const X509* cert, const std::string& fileName, const std::function<void(const std::string&)>& warn)
{
    const ASN1_TIME* notBefore = X509_get0_notBefore(cert);
    const ASN1_TIME* notAfter = X509_get0_notAfter(cert);
    // The comparison is negative for a time that has passed and positive for one still to come.
    // Expiry is tested first, so at most one warning is given per certificate.
    if (X509_cmp_current_time(notAfter) < 0)
        warn("the certificate in \"" + fileName + "\" has expired (valid until " + TimeText(notAfter) + ")");
    else if (X509_cmp_current_time(notBefore) > 0)
        warn("the certificate in \"" + fileName + "\" is not valid yet (valid from " + TimeText(notBefore) + ")");
}

void CheckKeyExposure(
    const TFileStamp& keyStamp, const std::string& fileName, const std::function<void(const std::string&)>& warn)
{
    // As ssh does for its keys: the page is still made, but the seller
    // learns that the key is exposed.
    if (keyStamp.Mode & 077)
        warn("\"" + fileName + "\" may be read by other users: chmod 600 it");
}

void CheckKeyMatchesCertificate(X509* cert, EVP_PKEY* key, const TButtonKeyFiles& files)
{
    if (X509_check_private_key(cert, key) != 1) {
        ERR_clear_error();
        throw EDodedizError("The private key in \"" + files.SellerKey + "\" does not match the certificate in \""
            + files.SellerCert + "\"");
    }
}

void CheckRecipientCertificate(X509* paypalCert, const std::string& fileName)
{
    // The envelope's key goes to PayPal under RSA; other key types cannot
    // receive it.
    const EVP_PKEY* paypalKey = X509_get0_pubkey(paypalCert);
    if (!paypalKey || !EVP_PKEY_is_a(paypalKey, "RSA")) {
        ERR_clear_error();
        throw EDodedizError::Format("The certificate in \"%s\" holds no RSA key", fileName);
    }
}

TSignedBytes SignButtonData(
    std::string data, X509* cert, EVP_PKEY* key, const std::string& keyFile, OSSL_LIB_CTX* context, bool checkSignature)
{
    // A value may be of megabytes: each copy is let go as soon as the next
    // step has its own.
    TPkcs7 signedData(PKCS7_sign_ex(cert, key, nullptr, MemoryBio(data).get(), PKCS7_BINARY, context, nullptr));
    std::string().swap(data);
    if (!signedData) {
        ERR_clear_error();
        throw EDodedizError::Format("Unable to sign the button with the key in \"%s\"", keyFile);
    }
    // A key whose private numbers are damaged still signs; PayPal would
    // refuse every such page, so none is written.
    if (checkSignature && !SignatureMatchesCertificate(signedData.get(), cert, context))
        throw EDodedizError("The private key in \"" + keyFile
            + "\" makes signatures that its certificate does not verify: the key file is damaged");
    unsigned char* der = nullptr;
    const int derLength = i2d_PKCS7(signedData.get(), &der);
    TSignedBytes signedBytes { TOpenSslBytes(der), 0 };
    if (derLength <= 0)
        throw EDodedizError::Format("Unable to sign the button with the key in \"%s\"", keyFile);
    signedBytes.Length = static_cast<std::size_t>(derLength);
    return signedBytes;
}

TMemoryBuffer EncryptButtonData(std::string data, const TButtonKeyFiles& files, const char* passphrase,
    const std::function<void(const std::string&)>& warn, TKeyFileCache& cache)
{
    auto seller = cache.Certificate(files.SellerCert);
    auto sellerKey = cache.PrivateKey(files.SellerKey, passphrase);
    CheckKeyExposure(sellerKey.Stamp, files.SellerKey, warn);
    auto paypal = cache.Certificate(files.PayPalCert);
    // This thread's own copies, in its own library context, held for the
    // whole page.
    TThreadCrypto& crypto = TThreadCrypto::Current();
    const std::shared_ptr<X509> sellerCert = crypto.Certificate(seller.Cert);
    const std::shared_ptr<EVP_PKEY> key = crypto.PrivateKey(sellerKey.Key);
    const std::shared_ptr<X509> paypalCert = crypto.Certificate(paypal.Cert);
    if (!sellerCert || !key || !paypalCert)
        throw EDodedizError("Out of memory");

    CheckKeyMatchesCertificate(sellerCert.get(), key.get(), files);
    CheckRecipientCertificate(paypalCert.get(), files.PayPalCert);
    CheckValidity(sellerCert.get(), files.SellerCert, warn);
    CheckValidity(paypalCert.get(), files.PayPalCert, warn);

    const bool checkSignature = !crypto.SignatureChecked(key, sellerCert);
    TSignedBytes signedBytes = SignButtonData(
        std::move(data), sellerCert.get(), key.get(), files.SellerKey, crypto.Context(), checkSignature);
    if (checkSignature)
        crypto.SetSignatureChecked(key, sellerCert);

    TX509Stack recipients(sk_X509_new_null());
    if (!recipients || !sk_X509_push(recipients.get(), paypalCert.get()))
        throw EDodedizError("Out of memory");
    TPkcs7 envelope(PKCS7_encrypt_ex(recipients.get(),
        MemoryBio({ reinterpret_cast<const char*>(signedBytes.Bytes.get()), signedBytes.Length }).get(),
        EVP_des_ede3_cbc(), PKCS7_BINARY, crypto.Context(), nullptr));
    signedBytes.Bytes.reset();
    if (!envelope) {
        ERR_clear_error();
        throw EDodedizError::Format("Unable to encrypt the button for the certificate in \"%s\"", files.PayPalCert);
    }

    // The envelope's bytes, then its PEM text in a buffer made large enough
    // at once and handed to the caller as it is: no copy is made, and no
    // buffer grows through copies of itself.
    unsigned char* der = nullptr;
    const int envelopeLength = i2d_PKCS7(envelope.get(), &der);
    TOpenSslBytes envelopeBytes(der);
    envelope.reset();
    if (envelopeLength <= 0)
        throw EDodedizError::Format("Unable to encrypt the button for the certificate in \"%s\"", files.PayPalCert);
    const auto base64 = (static_cast<std::size_t>(envelopeLength) + 2) / 3 * 4;
    TMemoryBuffer text(BUF_MEM_new());
    if (!text || !BUF_MEM_grow(text.get(), base64 + base64 / 64 + 128))
        throw EDodedizError("Out of memory");
    text->length = 0;
    TBio out(BIO_new(BIO_s_mem()));
    if (!out)
        throw EDodedizError("Out of memory");
    BIO_set_mem_buf(out.get(), text.get(), BIO_NOCLOSE);
    if (PEM_write_bio(out.get(), PEM_STRING_PKCS7, "", envelopeBytes.get(), envelopeLength) <= 0)
        throw EDodedizError("Out of memory");
    return text;
}

} // namespace dodediz::encrypt
