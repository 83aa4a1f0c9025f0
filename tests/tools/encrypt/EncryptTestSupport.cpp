/*
 * Builds throwaway RSA keys and self-signed certificates in memory with OpenSSL, and plays the
 * receiving side that opens a generated payment page. Identities leave here as PEM text, which
 * callers can re-encrypt, damage or write to disk. Opening a page cuts the envelope out of the
 * HTML, writes it with the needed keys into a temporary folder, and runs the openssl tool twice,
 * first to decrypt and then to verify. Failures while making keys are thrown, while failures in
 * opening a page come back as text in the result.
 */
#include "EncryptTestSupport.h"
#include "OpenSslPtr.h"

#include "TestSupport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace dodediz::test {

namespace {

void Check(bool ok, const char* what)
{
    // OpenSSL calls report failure by return value, so throwing here stops a helper before it goes
    // on with a null or half-built object.
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

std::string BioText(BIO* bio)
{
    // The pointer leads into the BIO's own buffer, which has no terminating NUL and dies with the
    // BIO. That is why the text is copied out by its length.
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

void AddExtension(X509* cert, int nid, const char* value)
{
    // The certificate is passed as both issuer and subject because it signs itself. "hash" is
    // computed from its public key and "keyid:always" reads its subject key identifier, so the key
    // must be set first and the identifiers added in that order.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, dodediz::encrypt::TOpenSslFree<X509_EXTENSION_free>> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so `ext` still frees its own object; -1 appends at the end.
    Check(ext && X509_add_ext(cert, ext.get(), -1), "extension");
}

} // namespace

// Takes the key apart into its eight RSA numbers, changes the three private exponents and builds a
// new key from the result. The modulus, public exponent, primes and coefficient pass through
// unchanged.
std::string DamagedKeyPem(const std::string& keyPem)
{
    using TBigNum = std::unique_ptr<BIGNUM, dodediz::encrypt::TOpenSslFree<BN_free>>;
    using TPKey = std::unique_ptr<EVP_PKEY, dodediz::encrypt::TOpenSslFree<EVP_PKEY_free>>;
    std::unique_ptr<BIO, dodediz::encrypt::TOpenSslFree<BIO_free>> in(
        BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    TPKey key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "damaged key: reading");
    const char* names[] = { OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
        OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_EXPONENT1,
        OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1 };
    std::unique_ptr<OSSL_PARAM_BLD, dodediz::encrypt::TOpenSslFree<OSSL_PARAM_BLD_free>> build(OSSL_PARAM_BLD_new());
    // The parameter builder keeps only pointers to the numbers pushed into it, so they must stay
    // alive until OSSL_PARAM_BLD_to_param has run.
    std::vector<TBigNum> numbers;
    for (const char* name : names) {
        // Starting from null makes OpenSSL allocate the number, which `numbers` then owns.
        BIGNUM* number = nullptr;
        Check(EVP_PKEY_get_bn_param(key.get(), name, &number) == 1, "damaged key: numbers");
        numbers.emplace_back(number);
        std::string_view which = name;
        if (which == OSSL_PKEY_PARAM_RSA_D || which == OSSL_PKEY_PARAM_RSA_EXPONENT1
            || which == OSSL_PKEY_PARAM_RSA_EXPONENT2) {
            // The middle bit lies below the top bit, so the number keeps its length: a 2048-bit d
            // has bit 1024 flipped, a 1024-bit exponent bit 512.
            int bit = BN_num_bits(number) / 2;
            Check((BN_is_bit_set(number, bit) ? BN_clear_bit(number, bit) : BN_set_bit(number, bit)) == 1,
                "damaged key: flipping");
        }
        Check(OSSL_PARAM_BLD_push_BN(build.get(), name, number) == 1, "damaged key: parameters");
    }
    std::unique_ptr<OSSL_PARAM, dodediz::encrypt::TOpenSslFree<OSSL_PARAM_free>> params(
        OSSL_PARAM_BLD_to_param(build.get()));
    std::unique_ptr<EVP_PKEY_CTX, dodediz::encrypt::TOpenSslFree<EVP_PKEY_CTX_free>> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* damaged = nullptr;
    Check(params && context && EVP_PKEY_fromdata_init(context.get()) == 1
            && EVP_PKEY_fromdata(context.get(), &damaged, EVP_PKEY_KEYPAIR, params.get()) == 1,
        "damaged key: building");
    TPKey held(damaged);
    std::unique_ptr<BIO, dodediz::encrypt::TOpenSslFree<BIO_free>> out(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PrivateKey_traditional(out.get(), damaged, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "damaged key: writing");
    return BioText(out.get());
}

void WriteKeyFile(const std::string& fileName, const std::string& bytes)
{
    WriteBytes(fileName, bytes);
    // Replaces the whole mode, giving 0600 on POSIX whatever the umask left; it comes second
    // because the file must exist.
    std::filesystem::permissions(fileName, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TTestIdentity MakeIdentity(const std::string& commonName, long notBeforeDays, long notAfterDays)
{
    std::unique_ptr<EVP_PKEY, dodediz::encrypt::TOpenSslFree<EVP_PKEY_free>> key(EVP_RSA_gen(2048));
    Check(key != nullptr, "key");
    std::unique_ptr<X509, dodediz::encrypt::TOpenSslFree<X509_free>> cert(X509_new());
    // X.509 versions count from zero, so 2 means version 3, the one that allows extensions.
    Check(cert && X509_set_version(cert.get(), 2), "version");
    // Certificates made in one process get different serials, so two with the same name still
    // differ in issuer and serial, the pair by which an envelope names its recipient.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Offsets are in seconds from now: -1 day gives -86400, already valid since yesterday, while
    // -30 and -1 give a certificate that expired yesterday.
    Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBeforeDays * 86400L)
            && X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfterDays * 86400L),
        "dates");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Dodediz tests - TEST ONLY"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // The issuer is a copy of the subject, so it is set only after both name entries are in.
    Check(X509_set_issuer_name(cert.get(), name) && X509_set_pubkey(cert.get(), key.get()), "names");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), NID_authority_key_identifier, "keyid:always");
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    // Signing comes last because the signature covers everything set above; it returns the
    // signature's length, hence the test for more than zero.
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

    TTestIdentity identity;
    std::unique_ptr<BIO, dodediz::encrypt::TOpenSslFree<BIO_free>> keyBio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), "key PEM");
    identity.KeyPem = BioText(keyBio.get());
    std::unique_ptr<BIO, dodediz::encrypt::TOpenSslFree<BIO_free>> certBio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(certBio.get(), cert.get()), "cert PEM");
    identity.CertPem = BioText(certBio.get());
    return identity;
}

// Reads the key and writes it again under the passphrase, so `keyPem` must itself be unencrypted
// PEM.
std::string EncryptedKeyPem(const std::string& keyPem, const std::string& passphrase)
{
    std::unique_ptr<BIO, dodediz::encrypt::TOpenSslFree<BIO_free>> in(
        BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    std::unique_ptr<EVP_PKEY, dodediz::encrypt::TOpenSslFree<EVP_PKEY_free>> key(
        PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "read key");
    std::unique_ptr<BIO, dodediz::encrypt::TOpenSslFree<BIO_free>> out(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_PKCS8PrivateKey(out.get(), key.get(), EVP_aes_256_cbc(), passphrase.data(),
              static_cast<int>(passphrase.size()), nullptr, nullptr),
        "encrypt key");
    return BioText(out.get());
}

const TTestIdentity& SellerIdentity()
{
    // Made on the first call and then shared, which spares each test a key generation; the
    // reference stays valid until the process ends.
    static const TTestIdentity identity = MakeIdentity("Test seller - TEST ONLY");
    return identity;
}

const TTestIdentity& PayPalIdentity()
{
    static const TTestIdentity identity = MakeIdentity("Stand-in PayPal - TEST ONLY");
    return identity;
}

// A final newline adds no empty line, but empty lines inside are kept: "a\n\nb\n" gives "a", "",
// "b". Empty text gives no lines, and a '\r' stays in its line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    auto start = text.find(open);
    if (start == std::string::npos)
        return {};
    // The search for `close` starts behind `open`, so a quote that ends `open` is not taken for
    // the closing one.
    start += open.size();
    auto end = text.find(close, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

TOpenedButton OpenButtonPage(
    const std::string& page, const TTestIdentity& payPal, const TTestIdentity& seller, bool trustSeller)
{
    TempDir peer;
    // A page without the field yields an empty envelope, which then shows up as a "decrypt: "
    // error.
    WriteBytes(peer.File("envelope.pem"), Between(page, "name=\"encrypted\" value=\"", "\""));
    WriteBytes(peer.File("paypal-key.pem"), payPal.KeyPem);
    WriteBytes(peer.File("paypal-cert.pem"), payPal.CertPem);
    WriteBytes(peer.File("seller-cert.pem"), seller.CertPem);
    TOpenedButton opened;
    // The tool runs inside the temporary folder, so plain file names suffice. Its output is the
    // signed message in DER, which the second step reads.
    auto decrypt = RunProgram({ "openssl", "smime", "-decrypt", "-inform", "PEM", "-in", "envelope.pem", "-recip",
                                  "paypal-cert.pem", "-inkey", "paypal-key.pem", "-binary", "-out", "signed.der" },
        peer.Path().string());
    if (decrypt.ExitCode != 0) {
        opened.Error = "decrypt: " + decrypt.Err;
        return opened;
    }
    // When verifying, -signer names an output file: the signer's certificate taken from the
    // message.
    std::vector<std::string> verify { "openssl", "smime", "-verify", "-inform", "DER", "-in", "signed.der", "-binary",
        "-signer", "signer.pem", "-out", "content.txt" };
    // The seller's certificate can serve as its own trust anchor because it is self-signed and
    // marked as a CA.
    if (trustSeller)
        verify.insert(verify.end(), { "-CAfile", "seller-cert.pem" });
    else
        verify.push_back("-noverify");
    auto verified = RunProgram(verify, peer.Path().string());
    if (verified.ExitCode != 0) {
        opened.Error = "verify: " + verified.Err;
        return opened;
    }
    opened.Lines = SplitLines(ReadBytes(peer.File("content.txt")));
    opened.SignerPem = ReadBytes(peer.File("signer.pem"));
#ifdef _WIN32
    // openssl writes PEM files as text: with CR LF line ends on Windows.
    std::erase(opened.SignerPem, '\r');
#endif
    return opened;
}

} // namespace dodediz::test
