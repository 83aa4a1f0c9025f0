#include "ButtonEncryption.h"
#include "OpenSslPtr.h"

#include "ButtonEnvelope.h"
#include "CertificateCheck.h"
#include "KeyFileFields.h"
#include "LeanCrypto.h"

#include "job/EDodedizError.h"
#include "platform/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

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
using TX509 = std::unique_ptr<X509, TOpenSslFree<X509_free>>;
using TPKey = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY_free>>;
using TPkcs7 = std::unique_ptr<PKCS7, TOpenSslFree<PKCS7_free>>;

// Certificates and keys are a few kilobytes; anything far larger is the
// wrong file, and reading it whole would only waste memory.
constexpr std::size_t MaxKeyFileSize = 1 << 20;

std::string ReadKeyFile(const std::string& fileName)
{
    try {
        return ReadWholeFile(fileName, { TLinkRule::Follow, MaxKeyFileSize });
    } catch (const EFileError& error) {
        if (error.GetStage() == TFileStage::Open)
            throw EDodedizError("Unable to open file \"" + fileName + "\": " + error.Reason());
        if (error.GetSystemError() == EFBIG)
            throw EDodedizError::Format("\"%s\" is too large to be a certificate or key file", fileName);
        throw EDodedizError("Unable to read file \"" + fileName + "\": " + error.Reason());
    }
}

TBio MemoryBio(const std::string& bytes)
{
    TBio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio)
        throw EDodedizError("Out of memory");
    return bio;
}

TX509 LoadCertificate(const std::string& fileName)
{
    std::string bytes = ReadKeyFile(fileName);
    TX509 cert(PEM_read_bio_X509(MemoryBio(bytes).get(), nullptr, nullptr, nullptr));
    if (!cert) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    }
    ERR_clear_error();
    if (!cert)
        throw EDodedizError::Format("\"%s\" holds no certificate", fileName);
    return cert;
}

struct TPassphraseRequest {
    const char* Passphrase = nullptr;
    bool Asked = false;
};

int GivePassphrase(char* buffer, int size, int /*rwflag*/, void* userData)
{
    auto* request = static_cast<TPassphraseRequest*>(userData);
    request->Asked = true;
    if (!request->Passphrase)
        return -1;
    std::size_t length = std::strlen(request->Passphrase);
    if (size < 0 || length > static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, request->Passphrase, length);
    return static_cast<int>(length);
}

TPKey LoadPrivateKey(const std::string& fileName, const char* passphrase)
{
    std::string bytes = ReadKeyFile(fileName);
    TPassphraseRequest request { passphrase };
    TPKey key(PEM_read_bio_PrivateKey(MemoryBio(bytes).get(), nullptr, GivePassphrase, &request));
    if (!key && !request.Asked) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        key.reset(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes.size())));
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    ERR_clear_error();
    if (key)
        return key;
    if (request.Asked && !passphrase)
        throw EDodedizError::Format(
            "\"%s\" is an encrypted private key: set DODEDIZ_KEY_PASSPHRASE to its passphrase", fileName);
    if (request.Asked)
        throw EDodedizError::Format(
            "\"%s\" could not be decrypted with the passphrase in DODEDIZ_KEY_PASSPHRASE", fileName);
    throw EDodedizError::Format("\"%s\" holds no private key", fileName);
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

void CheckValidity(const ASN1_TIME* notBefore, const ASN1_TIME* notAfter, const std::string& fileName,
    const std::function<void(const std::string&)>& warn)
{
    if (X509_cmp_current_time(notAfter) < 0)
        warn("the certificate in \"" + fileName + "\" has expired (valid until " + TimeText(notAfter) + ")");
    else if (X509_cmp_current_time(notBefore) > 0)
        warn("the certificate in \"" + fileName + "\" is not valid yet (valid from " + TimeText(notBefore) + ")");
}

void CheckValidity(const X509* cert, const std::string& fileName, const std::function<void(const std::string&)>& warn)
{
    CheckValidity(X509_get0_notBefore(cert), X509_get0_notAfter(cert), fileName, warn);
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

using TAsn1Time = std::unique_ptr<ASN1_TIME, TOpenSslFree<ASN1_TIME_free>>;

TAsn1Time ReadTime(std::string_view der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return TAsn1Time(d2i_ASN1_TIME(nullptr, &p, static_cast<long>(der.size())));
}

// The usual files, read without the crypto library's general decoders
// (which take longer to set up than the signature itself): an unencrypted
// RSA key that matches the seller's certificate, and both certificates with
// RSA keys, in plain DER or PEM. The fields point into the bytes held here,
// so the object stays where it was made.
class TUsualFiles {
public:
    TUsualFiles() = default;
    TUsualFiles(const TUsualFiles&) = delete;
    TUsualFiles& operator=(const TUsualFiles&) = delete;
    ~TUsualFiles() { OPENSSL_cleanse(FKeyDer.Der.data(), FKeyDer.Der.size()); }

    // False when the files are anything else, or cannot be read: the
    // general path then handles them and reports what is wrong.
    bool Read(const TButtonKeyFiles& files)
    {
        std::optional<std::string> sellerCertDer, paypalCertDer;
        try {
            sellerCertDer = CertificateDer(ReadKeyFile(files.SellerCert));
            std::string keyBytes = ReadKeyFile(files.SellerKey);
            auto keyDer = PrivateKeyDer(keyBytes);
            OPENSSL_cleanse(keyBytes.data(), keyBytes.size());
            if (!keyDer)
                return false;
            FKeyDer = std::move(*keyDer); // wiped with this object
            paypalCertDer = CertificateDer(ReadKeyFile(files.PayPalCert));
        } catch (const EDodedizError&) {
            return false;
        }
        if (!sellerCertDer || !paypalCertDer)
            return false;
        FSellerCertDer = std::move(*sellerCertDer);
        FPayPalCertDer = std::move(*paypalCertDer);

        auto seller = ReadCertificate(FSellerCertDer);
        auto paypal = ReadCertificate(FPayPalCertDer);
        auto key = ReadRsaPrivateKey(FKeyDer);
        if (!seller || !paypal || !key || !AreUsedPartsSound(*seller) || !AreUsedPartsSound(*paypal)
            || key->Public.Modulus != seller->PublicKey.Modulus || key->Public.Exponent != seller->PublicKey.Exponent)
            return false;
        Seller = *seller;
        PayPal = *paypal;
        Key = *key;
        SellerNotBefore = ReadTime(Seller.NotBefore);
        SellerNotAfter = ReadTime(Seller.NotAfter);
        PayPalNotBefore = ReadTime(PayPal.NotBefore);
        PayPalNotAfter = ReadTime(PayPal.NotAfter);
        if (!SellerNotBefore || !SellerNotAfter || !PayPalNotBefore || !PayPalNotAfter) {
            ERR_clear_error();
            return false;
        }
        return true;
    }

    TCertificateFields Seller;
    TCertificateFields PayPal;
    TRsaPrivateKey Key;
    TAsn1Time SellerNotBefore, SellerNotAfter, PayPalNotBefore, PayPalNotAfter;

private:
    std::string FSellerCertDer;
    std::string FPayPalCertDer;
    TPrivateKeyDer FKeyDer;
};

} // namespace

std::string EncryptButtonData(const std::string& data, const TButtonKeyFiles& files, const char* passphrase,
    const std::function<void(const std::string&)>& warn)
{
    // The configuration file and the error texts are never needed; said
    // before anything (even decoding a name) starts the library with them.
    OPENSSL_init_crypto(
        OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT, nullptr);
    TUsualFiles usual;
    if (usual.Read(files)) {
        StartLeanCrypto();
        CheckValidity(usual.SellerNotBefore.get(), usual.SellerNotAfter.get(), files.SellerCert, warn);
        CheckValidity(usual.PayPalNotBefore.get(), usual.PayPalNotAfter.get(), files.PayPalCert, warn);
        return SignAndEnvelope(data, usual.Seller, usual.Key, usual.PayPal, files);
    }
    TX509 sellerCert = LoadCertificate(files.SellerCert);
    TPKey sellerKey = LoadPrivateKey(files.SellerKey, passphrase);
    TX509 paypalCert = LoadCertificate(files.PayPalCert);

    if (X509_check_private_key(sellerCert.get(), sellerKey.get()) != 1) {
        ERR_clear_error();
        throw EDodedizError("The private key in \"" + files.SellerKey + "\" does not match the certificate in \""
            + files.SellerCert + "\"");
    }
    // The envelope's key goes to PayPal under RSA; other key types cannot
    // receive it.
    const EVP_PKEY* paypalKey = X509_get0_pubkey(paypalCert.get());
    if (!paypalKey || !EVP_PKEY_is_a(paypalKey, "RSA")) {
        ERR_clear_error();
        throw EDodedizError::Format("The certificate in \"%s\" holds no RSA key", files.PayPalCert);
    }
    CheckValidity(sellerCert.get(), files.SellerCert, warn);
    CheckValidity(paypalCert.get(), files.PayPalCert, warn);

    TPkcs7 signedData(PKCS7_sign(sellerCert.get(), sellerKey.get(), nullptr, MemoryBio(data).get(), PKCS7_BINARY));
    if (!signedData) {
        ERR_clear_error();
        throw EDodedizError::Format("Unable to sign the button with the key in \"%s\"", files.SellerKey);
    }
    unsigned char* der = nullptr;
    int derLength = i2d_PKCS7(signedData.get(), &der);
    if (derLength <= 0)
        throw EDodedizError::Format("Unable to sign the button with the key in \"%s\"", files.SellerKey);
    std::string signedBytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(derLength));
    OPENSSL_free(der);

    STACK_OF(X509)* recipients = sk_X509_new_null();
    if (!recipients || !sk_X509_push(recipients, paypalCert.get())) {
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
