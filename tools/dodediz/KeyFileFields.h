#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dodediz::encrypt {

// Reading certificates and RSA keys straight from their DER, for the common
// files: an unencrypted RSA key (PKCS#8 or PKCS#1) and certificates holding
// an RSA key, in PEM or DER. The crypto library's general decoders are slow
// to start, and a button needs only a few fields. Whatever these readers do
// not take (other key types, encrypted keys, unusual encodings) is left to
// the general decoders, which also give the error messages.
//
// The views point into the DER bytes, which the caller keeps.

// Unsigned big-endian integers, without leading zero bytes.
struct TRsaPublicKey {
    std::string_view Modulus;
    std::string_view Exponent;
};

struct TCertificateFields {
    std::string_view Der; // the whole certificate, as it is embedded in a signature
    std::string_view Issuer; // DER of the issuer name
    std::string_view Serial; // DER of the serial number INTEGER
    std::string_view NotBefore; // DER of the validity times (UTCTime or GeneralizedTime)
    std::string_view NotAfter;
    TRsaPublicKey PublicKey;
};

struct TRsaPrivateKey {
    TRsaPublicKey Public;
    std::string_view PrivateExponent;
    std::string_view Prime1;
    std::string_view Prime2;
    std::string_view Exponent1;
    std::string_view Exponent2;
    std::string_view Coefficient;
};

// The certificate's DER from a certificate file: its first "CERTIFICATE"
// PEM block, or the whole file when it holds no PEM text. Nothing when that
// block is broken.
std::optional<std::string> CertificateDer(std::string_view fileBytes);

// The fields of an X.509 certificate with an RSA key; nothing for anything
// else.
std::optional<TCertificateFields> ReadCertificate(std::string_view der);

// The DER of an unencrypted private key, and the forms it may take.
struct TPrivateKeyDer {
    enum TFormat { Pkcs8, Pkcs1, Pkcs8OrPkcs1 };
    std::string Der; // key material: the caller wipes it after use
    TFormat Format = Pkcs8OrPkcs1;
};

// The private key from a key file: the first PEM block that holds a private
// key if it is a "PRIVATE KEY" (PKCS#8) or "RSA PRIVATE KEY" (PKCS#1) block
// without headers, or the whole file when it holds no PEM text. Nothing
// otherwise (an encrypted key, another key type, a broken block).
std::optional<TPrivateKeyDer> PrivateKeyDer(std::string_view fileBytes);

// A two-prime RSA key from the PKCS#8 PrivateKeyInfo or PKCS#1
// RSAPrivateKey DER that `key.Format` allows; nothing for anything else.
std::optional<TRsaPrivateKey> ReadRsaPrivateKey(const TPrivateKeyDer& key);

// The object identifiers' contents that a button uses.
namespace oid {
constexpr std::string_view RsaEncryption = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01";
constexpr std::string_view Sha256 = "\x60\x86\x48\x01\x65\x03\x04\x02\x01";
constexpr std::string_view Pkcs7Data = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01";
constexpr std::string_view Pkcs7SignedData = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
constexpr std::string_view Pkcs7EnvelopedData = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x03";
constexpr std::string_view ContentType = "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x03";
constexpr std::string_view MessageDigest = "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x04";
constexpr std::string_view SigningTime = "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05";
constexpr std::string_view SmimeCapabilities = "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x0F";
constexpr std::string_view Aes256Cbc = "\x60\x86\x48\x01\x65\x03\x04\x01\x2A";
constexpr std::string_view Aes192Cbc = "\x60\x86\x48\x01\x65\x03\x04\x01\x16";
constexpr std::string_view Aes128Cbc = "\x60\x86\x48\x01\x65\x03\x04\x01\x02";
constexpr std::string_view DesEde3Cbc = "\x2A\x86\x48\x86\xF7\x0D\x03\x07";
constexpr std::string_view Rc2Cbc = "\x2A\x86\x48\x86\xF7\x0D\x03\x02";
constexpr std::string_view DesCbc = "\x2B\x0E\x03\x02\x07";
} // namespace oid

} // namespace dodediz::encrypt
