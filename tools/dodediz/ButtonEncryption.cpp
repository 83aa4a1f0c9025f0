#include "ButtonEncryption.h"
#include "OpenSslPtr.h"

#include "SignatureCheck.h"
#include "TKeyFileCache.h"

#include "base/EDodedizError.h"
#include "platform/FileAccess.h"

#include <ctime>
#include <memory>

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

using TBio = std::unique_ptr<BIO, TOpenSslFree<BIO_free>>;
using TPkcs7 = std::unique_ptr<PKCS7, TOpenSslFree<PKCS7_free>>;

TBio MemoryBio(const std::string& bytes)
{
    TBio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio)
        throw EDodedizError("Out of memory");
    return bio;
}

std::string TimeText(const ASN1_TIME* time)
{
    std::tm tm {};
    if (!ASN1_TIME_to_tm(time, &tm))
        return "an unreadable date";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

void CheckValidity(const X509* cert, const std::string& fileName, const std::function<void(const std::string&)>& warn)
{
    const ASN1_TIME* notBefore = X509_get0_notBefore(cert);
    const ASN1_TIME* notAfter = X509_get0_notAfter(cert);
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

std::string SignButtonData(const std::string& data, X509* cert, EVP_PKEY* key, const std::string& keyFile)
{
    TPkcs7 signedData(PKCS7_sign(cert, key, nullptr, MemoryBio(data).get(), PKCS7_BINARY));
    if (!signedData) {
        ERR_clear_error();
        throw EDodedizError::Format("Unable to sign the button with the key in \"%s\"", keyFile);
    }
    // A key whose private numbers are damaged still signs; PayPal would
    // refuse every such page, so none is written.
    if (!SignatureMatchesCertificate(signedData.get(), cert))
        throw EDodedizError("The private key in \"" + keyFile
            + "\" makes signatures that its certificate does not verify: the key file is damaged");
    unsigned char* der = nullptr;
    int derLength = i2d_PKCS7(signedData.get(), &der);
    if (derLength <= 0)
        throw EDodedizError::Format("Unable to sign the button with the key in \"%s\"", keyFile);
    std::string signedBytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(derLength));
    OPENSSL_free(der);
    return signedBytes;
}

std::string EncryptButtonData(const std::string& data, const TButtonKeyFiles& files, const char* passphrase,
    const std::function<void(const std::string&)>& warn, TKeyFileCache& cache)
{
    auto seller = cache.Certificate(files.SellerCert);
    auto sellerKey = cache.PrivateKey(files.SellerKey, passphrase);
    CheckKeyExposure(sellerKey.Stamp, files.SellerKey, warn);
    auto paypal = cache.Certificate(files.PayPalCert);
    X509* sellerCert = seller.Cert.get();
    X509* paypalCert = paypal.Cert.get();

    CheckKeyMatchesCertificate(sellerCert, sellerKey.Key.get(), files);
    CheckRecipientCertificate(paypalCert, files.PayPalCert);
    CheckValidity(sellerCert, files.SellerCert, warn);
    CheckValidity(paypalCert, files.PayPalCert, warn);

    const std::string signedBytes = SignButtonData(data, sellerCert, sellerKey.Key.get(), files.SellerKey);

    STACK_OF(X509)* recipients = sk_X509_new_null();
    if (!recipients || !sk_X509_push(recipients, paypalCert)) {
        sk_X509_free(recipients);
        throw EDodedizError("Out of memory");
    }
    TPkcs7 envelope(PKCS7_encrypt(recipients, MemoryBio(signedBytes).get(), EVP_des_ede3_cbc(), PKCS7_BINARY));
    sk_X509_free(recipients);
    if (!envelope) {
        ERR_clear_error();
        throw EDodedizError::Format("Unable to encrypt the button for the certificate in \"%s\"", files.PayPalCert);
    }

    TBio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PKCS7(out.get(), envelope.get()) != 1)
        throw EDodedizError("Out of memory");
    return BioText(out.get());
}

} // namespace dodediz::encrypt
