#pragma once

#include "OpenSslPtr.h"

#include "platform/FileAccess.h"

#include <functional>
#include <string>

namespace dodediz::encrypt {

class TKeyFileCache;

// The three files of a batch line: the seller's certificate and private key
// (PEM or DER) and PayPal's public certificate.
struct TButtonKeyFiles {
    std::string SellerCert;
    std::string SellerKey;
    std::string PayPalCert;
};

// Signs `data` as PKCS#7 signed data with the seller's key and certificate
// (content embedded, signer certificate included, binary), checks that the
// signature verifies with the certificate's public key, envelopes the
// signed bytes for PayPal's certificate with DES-EDE3-CBC and returns the
// envelope as PEM text, in the library's own buffer so that it is never
// copied; `data` is let go once it is signed. The files are taken from
// `cache`. An encrypted
// seller key is opened with `passphrase` (nullptr when none is set).
// Certificates outside their validity period, and a key file that others
// than its owner may read, are reported through `warn` and still used.
// Every other problem fails with EDodedizError naming the file; no key
// material is ever part of a message.
TMemoryBuffer EncryptButtonData(std::string data, const TButtonKeyFiles& files, const char* passphrase,
    const std::function<void(const std::string&)>& warn, TKeyFileCache& cache);

// The steps of EncryptButtonData, also for checking the files without
// making a page. Each fails with the EDodedizError that the tool reports,
// or passes a warning to `warn`.

// A certificate outside its validity period.
void CheckValidity(const X509* cert, const std::string& fileName, const std::function<void(const std::string&)>& warn);
// A key file that others than its owner may read.
void CheckKeyExposure(
    const TFileStamp& keyStamp, const std::string& fileName, const std::function<void(const std::string&)>& warn);
// The seller's key is the one of the seller's certificate.
void CheckKeyMatchesCertificate(X509* cert, EVP_PKEY* key, const TButtonKeyFiles& files);
// PayPal's certificate holds a key the envelope can be made for.
void CheckRecipientCertificate(X509* paypalCert, const std::string& fileName);

// Signed data (DER) in the library's own buffer.
struct TSignedBytes {
    TOpenSslBytes Bytes;
    std::size_t Length = 0;
};
// Signs `data`, which is let go once it is signed, and, with
// `checkSignature`, checks that the signature verifies with the
// certificate: a damaged key fails here. The work is done in `context`
// (nullptr: the library's shared one).
TSignedBytes SignButtonData(std::string data, X509* cert, EVP_PKEY* key, const std::string& keyFile,
    OSSL_LIB_CTX* context = nullptr, bool checkSignature = true);

} // namespace dodediz::encrypt
