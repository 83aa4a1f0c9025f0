// The encryption tool's own readers of certificates and keys, checked
// against what the crypto library reads from the same files, and the DER
// and PEM pieces under them.

#include "KeyFileFields.h"
#include "DerReader.h"
#include "DerWriter.h"
#include "EncryptTestSupport.h"
#include "OpenSslPtr.h"
#include "PemText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace dodediz::encrypt;
using namespace dodediz::test;

namespace {

using TBio = std::unique_ptr<BIO, dodediz::encrypt::TOpenSslFree<BIO_free>>;
using TX509 = std::unique_ptr<X509, dodediz::encrypt::TOpenSslFree<X509_free>>;
using TPKey = std::unique_ptr<EVP_PKEY, dodediz::encrypt::TOpenSslFree<EVP_PKEY_free>>;

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

TBio MemoryBio(const std::string& bytes)
{
    return TBio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

TX509 Certificate(const std::string& pem)
{
    return TX509(PEM_read_bio_X509(MemoryBio(pem).get(), nullptr, nullptr, nullptr));
}

TPKey Key(const std::string& pem)
{
    return TPKey(PEM_read_bio_PrivateKey(MemoryBio(pem).get(), nullptr, nullptr, nullptr));
}

// The DER that an i2d_ function writes for `object`.
template<class T, class F> std::string Der(const T* object, F i2d)
{
    unsigned char* bytes = nullptr;
    int length = i2d(object, &bytes);
    std::string der(reinterpret_cast<const char*>(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
    OPENSSL_free(bytes);
    return der;
}

// An RSA number of the key, big-endian without leading zeros.
std::string Number(const EVP_PKEY* key, const char* name)
{
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        return "(missing)";
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return bytes;
}

std::string TraditionalKeyPem(EVP_PKEY* key, const EVP_CIPHER* cipher = nullptr, const char* passphrase = nullptr)
{
    TBio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey_traditional(bio.get(), key, cipher,
        reinterpret_cast<unsigned char*>(const_cast<char*>(passphrase)),
        passphrase ? static_cast<int>(std::strlen(passphrase)) : 0, nullptr, nullptr);
    return BioText(bio.get());
}

std::string Pkcs8KeyDer(EVP_PKEY* key)
{
    TBio bio(BIO_new(BIO_s_mem()));
    i2d_PKCS8PrivateKey_bio(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio.get());
}

// An EC key and self-signed certificate, made with the command-line tool.
TTestIdentity EcIdentity()
{
    TempDir dir;
    auto made = RunProgram({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                               "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-subj", "/CN=EC - TEST ONLY" },
        dir.Path().string());
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return { ReadBytes(dir.File("key.pem")), ReadBytes(dir.File("cert.pem")) };
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(KeyFileFields, CertificatesGiveTheFieldsTheCryptoLibraryReads)
{
    const std::string& pem = SellerIdentity().CertPem;
    TX509 cert = Certificate(pem);
    ASSERT_TRUE(cert);
    std::string der = Der(cert.get(), i2d_X509);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        { "PEM", pem },
        { "DER", der },
        { "PEM with CR LF line ends", Replace(pem, "\n", "\r\n") },
        { "PEM after text and another block",
            "Seller certificate\n-----BEGIN PUBLIC KEY-----\nAAAA\n"
            "-----END PUBLIC KEY-----\n"
                + pem + PayPalIdentity().CertPem },
        { "the old label", Replace(pem, "CERTIFICATE", "X509 CERTIFICATE") },
    };
    const EVP_PKEY* key = X509_get0_pubkey(cert.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto certDer = CertificateDer(c.file);
        ASSERT_TRUE(certDer);
        auto fields = ReadCertificate(*certDer);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->Der, der);
        EXPECT_EQ(fields->Issuer, Der(X509_get_issuer_name(cert.get()), i2d_X509_NAME));
        EXPECT_EQ(fields->Serial, Der(X509_get0_serialNumber(cert.get()), i2d_ASN1_INTEGER));
        EXPECT_EQ(fields->NotBefore, Der(X509_get0_notBefore(cert.get()), i2d_ASN1_TIME));
        EXPECT_EQ(fields->NotAfter, Der(X509_get0_notAfter(cert.get()), i2d_ASN1_TIME));
        EXPECT_EQ(fields->PublicKey.Modulus, Number(key, OSSL_PKEY_PARAM_RSA_N));
        EXPECT_EQ(fields->PublicKey.Exponent, Number(key, OSSL_PKEY_PARAM_RSA_E));
    }
}

TEST(KeyFileFields, UnencryptedRsaKeysGiveTheNumbersTheCryptoLibraryReads)
{
    TPKey key = Key(SellerIdentity().KeyPem);
    ASSERT_TRUE(key);
    std::string pkcs1Pem = TraditionalKeyPem(key.get());
    ASSERT_NE(pkcs1Pem.find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        { "PKCS#8 PEM", SellerIdentity().KeyPem },
        { "PKCS#1 PEM", pkcs1Pem },
        { "PKCS#8 DER", Pkcs8KeyDer(key.get()) },
        { "PKCS#1 DER", Der(key.get(), i2d_PrivateKey) },
        { "PEM after the certificate", SellerIdentity().CertPem + SellerIdentity().KeyPem },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keyDer = PrivateKeyDer(c.file);
        ASSERT_TRUE(keyDer);
        auto rsa = ReadRsaPrivateKey(*keyDer);
        ASSERT_TRUE(rsa);
        EXPECT_EQ(rsa->Public.Modulus, Number(key.get(), OSSL_PKEY_PARAM_RSA_N));
        EXPECT_EQ(rsa->Public.Exponent, Number(key.get(), OSSL_PKEY_PARAM_RSA_E));
        EXPECT_EQ(rsa->PrivateExponent, Number(key.get(), OSSL_PKEY_PARAM_RSA_D));
        EXPECT_EQ(rsa->Prime1, Number(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1));
        EXPECT_EQ(rsa->Prime2, Number(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2));
        EXPECT_EQ(rsa->Exponent1, Number(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1));
        EXPECT_EQ(rsa->Exponent2, Number(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2));
        EXPECT_EQ(rsa->Coefficient, Number(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1));
    }
}

// Whatever the own readers do not take goes to the crypto library's general
// decoders, which then make the page or name the problem.
TEST(KeyFileFields, EverythingElseIsLeftToTheGeneralDecoders)
{
    TPKey key = Key(SellerIdentity().KeyPem);
    ASSERT_TRUE(key);
    TTestIdentity ec = EcIdentity();
    std::string certDer = *CertificateDer(SellerIdentity().CertPem);
    std::string keyDer = PrivateKeyDer(SellerIdentity().KeyPem)->Der;
    // The certificate's outer length in the long form with a leading zero
    // byte: BER, not DER.
    std::string longLength = certDer;
    ASSERT_EQ(static_cast<unsigned char>(longLength[1]), 0x82);
    longLength.replace(0, 2, "\x30\x83\x00", 3);

    struct Case {
        const char* name;
        std::string file;
        bool certificate; // read as a certificate file, else as a key file
    };
    const Case cases[] = {
        { "encrypted PKCS#8", EncryptedKeyPem(SellerIdentity().KeyPem, "secret words"), false },
        { "encrypted PKCS#1 with PEM headers", TraditionalKeyPem(key.get(), EVP_aes_128_cbc(), "secret words"), false },
        { "an EC key", ec.KeyPem, false },
        { "an EC key first, then an RSA key", ec.KeyPem + SellerIdentity().KeyPem, false },
        { "a PKCS#8 label on PKCS#1 bytes", Replace(TraditionalKeyPem(key.get()), "RSA PRIVATE KEY", "PRIVATE KEY"),
            false },
        { "broken base64", Replace(SellerIdentity().KeyPem, "\n-----END", "*\n-----END"), false },
        { "no end line", SellerIdentity().KeyPem.substr(0, SellerIdentity().KeyPem.find("-----END")), false },
        { "a certificate only", SellerIdentity().CertPem, false },
        { "a truncated DER key", keyDer.substr(0, keyDer.size() - 1), false },
        { "an EC certificate", ec.CertPem, true },
        { "a key where the certificate belongs", SellerIdentity().KeyPem, true },
        { "a truncated DER certificate", certDer.substr(0, certDer.size() - 10), true },
        { "a certificate with a BER length", longLength, true },
        { "an empty file", "", true },
        { "a web page", "<html><body>Log in</body></html>\n", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.certificate) {
            auto der = CertificateDer(c.file);
            EXPECT_FALSE(der && ReadCertificate(*der));
        } else {
            auto der = PrivateKeyDer(c.file);
            EXPECT_FALSE(der && ReadRsaPrivateKey(*der));
        }
    }
}

TEST(DerReader, AcceptsOnlyPlainDer)
{
    struct Case {
        std::string bytes;
        bool ok;
        std::size_t contentLength;
    };
    const Case cases[] = {
        { std::string("\x04\x00", 2), true, 0 },
        { "\x04\x03"
          "abc",
            true, 3 },
        { "\x04\x81\x80" + std::string(128, 'x'), true, 128 },
        { std::string("\x04\x82\x01\x00", 4) + std::string(256, 'x'), true, 256 },
        { "\x04\x81\x7F" + std::string(127, 'x'), false, 0 }, // long form for a short length
        { std::string("\x04\x82\x00\x80", 4) + std::string(128, 'x'), false, 0 }, // leading zero length byte
        { std::string("\x30\x80\x00\x00", 4), false, 0 }, // indefinite length
        { "\x04\x04"
          "abc",
            false, 0 }, // longer than the input
        { "\x1F\x20\x01x", false, 0 }, // a tag number above 30
        { std::string("\x04\x85\x01\x00\x00\x00\x00", 7), false, 0 }, // five length bytes
        { "\x04", false, 0 },
    };
    for (const auto& c : cases) {
        TDerReader reader(c.bytes);
        auto element = reader.Next();
        EXPECT_EQ(element.has_value(), c.ok) << testing::PrintToString(c.bytes);
        if (element && c.ok) {
            EXPECT_EQ(element->Tag, 0x04);
            EXPECT_EQ(element->Contents.size(), c.contentLength);
            EXPECT_EQ(element->Encoding, c.bytes);
            EXPECT_TRUE(reader.AtEnd());
        }
    }
    TDerReader reader(std::string_view("\x02\x01\x05\x04\x00", 5));
    EXPECT_FALSE(reader.Next(der::OctetString)); // a tag that does not match leaves the reader where it was
    EXPECT_TRUE(reader.Next(der::Integer));
    EXPECT_TRUE(reader.Next(der::OctetString));
    EXPECT_TRUE(reader.AtEnd());
}

TEST(DerWriter, WritesShortestLengthsAndSortsSets)
{
    struct Case {
        std::size_t length;
        std::string header;
    };
    const Case cases[] = {
        { 0, std::string("\x04\x00", 2) },
        { 127, "\x04\x7F" },
        { 128, "\x04\x81\x80" },
        { 255, "\x04\x81\xFF" },
        { 256, std::string("\x04\x82\x01\x00", 4) },
        { 65536, std::string("\x04\x83\x01\x00\x00", 5) },
    };
    for (const auto& c : cases) {
        std::string contents(c.length, 'x');
        EXPECT_EQ(der::Tlv(der::OctetString, contents), c.header + contents) << c.length;
    }
    EXPECT_EQ(der::SmallInteger(0), std::string("\x02\x01\x00", 3));
    EXPECT_EQ(der::SmallInteger(127), "\x02\x01\x7F");
    EXPECT_EQ(der::SmallInteger(128), std::string("\x02\x02\x00\x80", 4));
    EXPECT_EQ(der::SmallInteger(256), std::string("\x02\x02\x01\x00", 4));
    // DER orders a SET OF by the encodings, bytes unsigned.
    EXPECT_EQ(der::SetOf(der::Set, { "\x04\x01\x80", "\x04\x01\x01", "\x02\x01\x7F" }),
        "\x31\x09\x02\x01\x7F\x04\x01\x01\x04\x01\x80");
}

TEST(PemText, WritesWhatTheCryptoLibraryWritesAndReadsItBack)
{
    std::mt19937 random(7);
    for (std::size_t length : { 0, 1, 2, 3, 47, 48, 49, 50, 95, 96, 97, 1000, 2387 }) {
        std::string bytes(length, '\0');
        for (auto& byte : bytes)
            byte = static_cast<char>(random());
        TBio bio(BIO_new(BIO_s_mem()));
        PEM_write_bio(
            bio.get(), "PKCS7", "", reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<long>(length));
        std::string text = PemText("PKCS7", bytes);
        EXPECT_EQ(text, BioText(bio.get())) << length;
        auto blocks = ReadPemBlocks(text);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].Label, "PKCS7");
        EXPECT_FALSE(blocks[0].HasHeaders);
        EXPECT_EQ(blocks[0].Der, bytes) << length;
    }
}

TEST(PemText, ReadsStrictBase64Only)
{
    struct Case {
        const char* body;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        { "QQ==", "A" },
        { "QUI=", "AB" },
        { "QUJD", "ABC" },
        { "QU\r\n JD\t", "ABC" },
        { "", "" },
        { "QQ=", std::nullopt },
        { "Q===", std::nullopt },
        { "QUJD=", std::nullopt },
        { "QQ==QUJD", std::nullopt },
        { "QUJ", std::nullopt },
        { "QU*D", std::nullopt },
    };
    for (const auto& c : cases) {
        std::string text = std::string("-----BEGIN X-----\n") + c.body + "\n-----END X-----\n";
        auto blocks = ReadPemBlocks(text);
        ASSERT_EQ(blocks.size(), 1u) << c.body;
        EXPECT_EQ(blocks[0].Der, c.bytes) << c.body;
    }
    auto headers = ReadPemBlocks("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n\nQUJD\n"
                                 "-----END RSA PRIVATE KEY-----\n");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_TRUE(headers[0].HasHeaders);
    EXPECT_FALSE(headers[0].Der);
    auto otherEnd = ReadPemBlocks("-----BEGIN A-----\nQUJD\n-----END B-----\n");
    ASSERT_EQ(otherEnd.size(), 1u);
    EXPECT_FALSE(otherEnd[0].Der);
    EXPECT_FALSE(HasPemBeginLine("-----BEGIN -----\nQUJD\n"));
    EXPECT_TRUE(HasPemBeginLine("text\n-----BEGIN A-----\n"));
}

// Damaged files: every field the readers give lies inside the bytes read,
// whatever the damage (run under the sanitizers, this also catches reads
// outside them).
TEST(KeyFileFields, DamagedFilesGiveFieldsInsideTheirBytesOrNothing)
{
    TPKey key = Key(SellerIdentity().KeyPem);
    ASSERT_TRUE(key);
    const std::string sources[]
        = { *CertificateDer(SellerIdentity().CertPem), Pkcs8KeyDer(key.get()), Der(key.get(), i2d_PrivateKey) };
    std::mt19937 random(11);
    auto inside = [](std::string_view field, const std::string& bytes) {
        return field.empty()
            || (field.data() >= bytes.data() && field.data() + field.size() <= bytes.data() + bytes.size());
    };
    int certificates = 0, keys = 0;
    for (const auto& source : sources) {
        for (int round = 0; round < 3000; ++round) {
            std::string bytes = source;
            switch (round % 3) {
            case 0: // a few bytes changed
                for (int i = 0; i < 1 + round % 4; ++i)
                    bytes[random() % bytes.size()] = static_cast<char>(random());
                break;
            case 1: // cut short
                bytes.resize(random() % bytes.size());
                break;
            default: // a length byte near the start made large
                bytes[random() % std::min<std::size_t>(bytes.size(), 64)] = static_cast<char>(0x80 | (random() % 5));
            }
            if (auto cert = ReadCertificate(bytes)) {
                ++certificates;
                for (auto field : { cert->Der, cert->Issuer, cert->Serial, cert->NotBefore, cert->NotAfter,
                         cert->PublicKey.Modulus, cert->PublicKey.Exponent })
                    EXPECT_TRUE(inside(field, bytes));
            }
            TPrivateKeyDer keyDer { bytes, TPrivateKeyDer::Pkcs8OrPkcs1 };
            if (auto rsa = ReadRsaPrivateKey(keyDer)) {
                ++keys;
                for (auto field : { rsa->Public.Modulus, rsa->Public.Exponent, rsa->PrivateExponent, rsa->Prime1,
                         rsa->Prime2, rsa->Exponent1, rsa->Exponent2, rsa->Coefficient })
                    EXPECT_TRUE(inside(field, keyDer.Der));
            }
        }
    }
    // Changed bytes inside a value still read: the readers were exercised.
    EXPECT_GT(certificates + keys, 0);
}
