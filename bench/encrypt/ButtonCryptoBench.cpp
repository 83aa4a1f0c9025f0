// What one page's cryptography costs once the key files are read and
// parsed: the crypto library's own PKCS#7 signing and enveloping, the bare
// primitives that any PKCS#7 writer needs, a bare RSA-2048 signature (the
// floor), and the check of the page's signature. Side by side in one run:
//
//   build/bench/button_crypto_bench
#include "OpenSslPtr.h"
#include "SignatureCheck.h"
#include "TButtonTool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

using namespace dodediz::encrypt;

namespace {

using TX509 = std::unique_ptr<X509, TOpenSslFree<X509_free>>;
using TPKey = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY_free>>;
using TPKeyContext = std::unique_ptr<EVP_PKEY_CTX, TOpenSslFree<EVP_PKEY_CTX_free>>;

// Measures a page's cryptography in layers that share this text and two test identities, the
// seller who signs and the PayPal side that the envelope is encrypted to. SignedDer makes the
// signed bytes, LibraryPage wraps them in an envelope, and the primitives benchmark encrypts the
// same bytes without any PKCS#7 structure around the result. The whole-page benchmark instead
// writes the identities out as PEM files and runs the button tool on them with its own shorter
// variables.
const std::string Data = "cmd=_xclick\nbusiness=seller@example.com\nitem_name=Product 17, size M\nitem_number=P-17\n"
                         "amount=17.95\ncurrency_code=USD\nlc=US\ncert_id=TESTONLYCERTID\nno_shipping=1\nno_note=1\n"
                         "return=https://example.com/thanks\ncancel_return=https://example.com/cancel\nbn=PP-BuyNowBF";

// An RSA-2048 key and its self-signed certificate.
struct TIdentity {
    TPKey Key;
    TX509 Cert;

    explicit TIdentity(const char* name)
        : Key(EVP_RSA_gen(2048))
        , Cert(X509_new())
    {
        // The version field counts from zero, so 2 means X.509 version 3.
        X509_set_version(Cert.get(), 2);
        // Both identities carry serial 7. PKCS#7 names a certificate by issuer and serial
        // together, and the issuers differ, so the two are still told apart.
        ASN1_INTEGER_set(X509_get_serialNumber(Cert.get()), 7);
        // Validity starts an hour in the past, so the certificate is already valid when first
        // used, and ends 31,536,000 seconds (365 days) from now.
        X509_gmtime_adj(X509_getm_notBefore(Cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Cert.get()), 3600L * 24 * 365);
        // This pointer belongs to the certificate: adding an entry changes the certificate
        // directly, and the name must not be freed here.
        X509_NAME* subject = X509_get_subject_name(Cert.get());
        X509_NAME_add_entry_by_txt(
            subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
        X509_set_issuer_name(Cert.get(), subject);
        X509_set_pubkey(Cert.get(), Key.get());
        // Signing comes last because the signature covers every field set above. X509_sign returns
        // the signature's length, so zero or less means failure.
        if (!Key || X509_sign(Cert.get(), Key.get(), EVP_sha256()) <= 0)
            throw std::runtime_error("cannot make a test identity");
    }
};

// Made on the first call and kept until the process ends, so the slow RSA key generation is paid
// once and the references and raw pointers taken from it stay valid.
const TIdentity& Seller()
{
    static const TIdentity identity("Seller - TEST ONLY");
    return identity;
}

// Only the certificate is used after construction: its public key encrypts the envelope's key, and
// nothing here decrypts a page.
const TIdentity& PayPal()
{
    static const TIdentity identity("PayPal - TEST ONLY");
    return identity;
}

// Without the detached flag the data travels inside the signature, so the returned DER holds both.
// PKCS7_BINARY keeps the bytes as they are, with no line-end translation.
std::string SignedDer(const std::string& data)
{
    TPkcs7 p7(PKCS7_sign(Seller().Cert.get(), Seller().Key.get(), nullptr, MemoryBio(data).get(), PKCS7_BINARY));
    unsigned char* der = nullptr;
    // A null output pointer makes i2d_PKCS7 allocate the buffer, which is why it is released with
    // OPENSSL_free after the copy. A failed signing gives -1 and so ends in the same throw as a
    // failed encoding.
    int length = p7 ? i2d_PKCS7(p7.get(), &der) : -1;
    if (length <= 0)
        throw std::runtime_error("PKCS7_sign failed");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// The order is sign, then encrypt: the envelope's content is the complete signed DER, and the
// result is that envelope as PEM text.
std::string LibraryPage(const std::string& data)
{
    std::string signedBytes = SignedDer(data);
    STACK_OF(X509)* recipients = sk_X509_new_null();
    // The stack only borrows the certificate. sk_X509_free therefore releases the stack alone;
    // freeing its elements too would destroy the certificate that PayPal() still owns.
    sk_X509_push(recipients, PayPal().Cert.get());
    TPkcs7 envelope(PKCS7_encrypt(recipients, MemoryBio(signedBytes).get(), EVP_des_ede3_cbc(), PKCS7_BINARY));
    sk_X509_free(recipients);
    TBio out(BIO_new(BIO_s_mem()));
    if (!envelope || PEM_write_bio_PKCS7(out.get(), envelope.get()) != 1)
        throw std::runtime_error("PKCS7_encrypt failed");
    char* text = nullptr;
    // The text pointer leads into the BIO's own memory and has no terminating NUL, so it is copied
    // by length while the BIO is alive.
    long length = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

// The crypto library's PKCS#7 signing and enveloping, keys parsed once.
void BM_PageByTheLibrary(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryPage(Data));
}
BENCHMARK(BM_PageByTheLibrary)->Unit(benchmark::kMicrosecond);

// The floor: one RSA-2048 PKCS#1 v1.5 signature of a SHA-256 digest.
void BM_RsaSignature(benchmark::State& state)
{
    // EVP_PKEY_sign takes a finished digest, so no hashing is timed and a fixed filler value will
    // do.
    unsigned char digest[32] = { 1, 2, 3 };
    unsigned char signature[512];
    for (auto _ : state) {
        TPKeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, Seller().Key.get(), nullptr));
        // The length goes in as the buffer's capacity and comes out as the signature's size, 512
        // in and 256 out for RSA-2048, so it is set afresh on each pass.
        std::size_t length = sizeof signature;
        if (!context || EVP_PKEY_sign_init(context.get()) != 1
            || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1
            || EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1
            || EVP_PKEY_sign(context.get(), signature, &length, digest, sizeof digest) != 1) {
            state.SkipWithError("signing failed");
            return;
        }
        benchmark::DoNotOptimize(signature);
    }
}
BENCHMARK(BM_RsaSignature)->Unit(benchmark::kMicrosecond);

// The primitives that any way of writing a page needs: the signature, the
// envelope's DES-EDE3-CBC over the signed bytes and RSA key transport to
// PayPal. What a page costs beyond them is all that a writer of our own
// could save.
void BM_PagePrimitivesOnly(benchmark::State& state)
{
    // Signed before the loop: these bytes are only input for the cipher, and the loop times its
    // own bare signature.
    std::string signedBytes = SignedDer(Data);
    const EVP_CIPHER* cipher = EVP_des_ede3_cbc();
    // CBC padding adds 1 to 8 bytes, so 16 spare bytes are enough: 1003 signed bytes become 1008
    // in a buffer of 1019.
    std::string encrypted(signedBytes.size() + 16, '\0');
    // Sizes follow the cipher: 24 bytes for three DES keys and 8 for one block. Fixed values keep
    // random generation out of the timing.
    unsigned char key[24] = { 9 }, iv[8] = { 7 }, digest[32] = { 1 }, out[512];
    for (auto _ : state) {
        TPKeyContext sign(EVP_PKEY_CTX_new_from_pkey(nullptr, Seller().Key.get(), nullptr));
        TPKeyContext transport(EVP_PKEY_CTX_new_from_pkey(nullptr, X509_get0_pubkey(PayPal().Cert.get()), nullptr));
        std::unique_ptr<EVP_CIPHER_CTX, TOpenSslFree<EVP_CIPHER_CTX_free>> context(EVP_CIPHER_CTX_new());
        std::size_t length = sizeof out;
        int done = 0, last = 0;
        // The chain stops at the first failure, and its order matters: each init precedes its
        // settings, and the final block goes right after the bytes already written. For 1003 bytes
        // the update writes 1000 and the final call 8. The length is reset before the key
        // transport because signing has left 256 in it.
        if (!sign || !transport || !context || EVP_PKEY_sign_init(sign.get()) != 1
            || EVP_PKEY_CTX_set_rsa_padding(sign.get(), RSA_PKCS1_PADDING) != 1
            || EVP_PKEY_CTX_set_signature_md(sign.get(), EVP_sha256()) != 1
            || EVP_PKEY_sign(sign.get(), out, &length, digest, sizeof digest) != 1
            || EVP_EncryptInit_ex2(context.get(), cipher, key, iv, nullptr) != 1
            || EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(encrypted.data()), &done,
                   reinterpret_cast<const unsigned char*>(signedBytes.data()), static_cast<int>(signedBytes.size()))
                != 1
            || EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(encrypted.data()) + done, &last) != 1
            || EVP_PKEY_encrypt_init(transport.get()) != 1
            || EVP_PKEY_CTX_set_rsa_padding(transport.get(), RSA_PKCS1_PADDING) != 1
            || (length = sizeof out, EVP_PKEY_encrypt(transport.get(), out, &length, key, sizeof key)) != 1) {
            state.SkipWithError("a primitive failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PagePrimitivesOnly)->Unit(benchmark::kMicrosecond);

// The check of a page's signature against the seller's certificate, as
// the tool makes it before it writes the page.
void BM_SignatureCheck(benchmark::State& state)
{
    // Signed once outside the loop, so only the check is timed; a failed signing shows up as a
    // null in the first pass.
    TPkcs7 p7(PKCS7_sign(Seller().Cert.get(), Seller().Key.get(), nullptr, MemoryBio(Data).get(), PKCS7_BINARY));
    for (auto _ : state) {
        if (!p7 || !SignatureMatchesCertificate(p7.get(), Seller().Cert.get())) {
            state.SkipWithError("the signature did not verify");
            return;
        }
    }
}
BENCHMARK(BM_SignatureCheck)->Unit(benchmark::kMicrosecond);

std::string Pem(int (*write)(BIO*, const X509*), const X509* cert)
{
    TBio out(BIO_new(BIO_s_mem()));
    write(out.get(), cert);
    char* text = nullptr;
    long length = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

void WriteFile(const std::string& name, const std::string& bytes)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot write " + name);
    std::fclose(file);
}

// A whole page as the batch interpreter makes it for one line: the key
// files checked against the cache, the page built and written.
void BM_WholePageInProcess(benchmark::State& state)
{
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/dodediz-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The tool is given bare file names, so the working directory, which the whole process shares,
    // moves to the new folder and is put back at the end.
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    WriteFile("my-pubcert.pem", Pem(PEM_write_bio_X509, Seller().Cert.get()));
    TBio key(BIO_new(BIO_s_mem()));
    // With no cipher given the key is written unencrypted, so reading it needs no pass phrase.
    PEM_write_bio_PrivateKey(key.get(), Seller().Key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* keyText = nullptr;
    long keyLength = BIO_get_mem_data(key.get(), &keyText);
    WriteFile("my-prvkey.pem", std::string(keyText, static_cast<std::size_t>(keyLength)));
    chmod("my-prvkey.pem", 0600);
    WriteFile("paypal_cert_pem.txt", Pem(PEM_write_bio_X509, PayPal().Cert.get()));

    // One tool serves all passes of the loop, so whatever it keeps from the key files on the first
    // page is there for the next.
    TButtonTool tool;
    std::vector<std::string> args { "Dodediz.exe", "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt",
        "cmd=_xclick,business=seller@example.com,item_name=Product 17,amount=17.95,cert_id=TESTONLYCERTID", "" };
    long page = 0;
    for (auto _ : state) {
        // Names repeat after 1000 pages, which bounds the folder's size: page 1000 is "Product
        // 0.htm" and page 1001 is "Product 1.htm" again.
        args[5] = "Product " + std::to_string(++page % 1000) + ".htm";
        std::string messages;
        if (tool.Run(args, messages) != 0) {
            state.SkipWithError(messages.c_str());
            // Leaves the loop rather than the function, so that the directory is restored and the
            // folder removed below.
            break;
        }
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WholePageInProcess)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
