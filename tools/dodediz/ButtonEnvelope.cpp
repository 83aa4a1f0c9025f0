/*
 * Builds the signed and encrypted button page directly as DER, using the crypto library only for
 * digests, random bytes, the cipher and RSA. SignAndEnvelope prepares the digest and the seller's
 * key, SignedData produces the complete signed structure, EnvelopedData encrypts those bytes under
 * a fresh key that it locks with the recipient's RSA key, and PemText wraps the result. The
 * structures are put together from the inside out, since each outer element needs the finished
 * length of its contents. Failed library calls leave as an EDodedizError that names the key or
 * certificate file, after the thread's error queue is emptied.
 */
#include "ButtonEnvelope.h"
#include "OpenSslPtr.h"

#include "ButtonEncryption.h"
#include "DerReader.h"
#include "DerWriter.h"
#include "LeanCrypto.h"
#include "PemText.h"

#include "job/EDodedizError.h"

#include <ctime>
#include <memory>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslconf.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace dodediz::encrypt {

namespace {

using TBigNum = std::unique_ptr<BIGNUM, TOpenSslFree<BN_clear_free>>;
using TParamBuild = std::unique_ptr<OSSL_PARAM_BLD, TOpenSslFree<OSSL_PARAM_BLD_free>>;
using TParams = std::unique_ptr<OSSL_PARAM, TOpenSslFree<OSSL_PARAM_free>>;
using TPKey = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY_free>>;
using TPKeyContext = std::unique_ptr<EVP_PKEY_CTX, TOpenSslFree<EVP_PKEY_CTX_free>>;
using TDigest = std::unique_ptr<EVP_MD, TOpenSslFree<EVP_MD_free>>;
using TCipher = std::unique_ptr<EVP_CIPHER, TOpenSslFree<EVP_CIPHER_free>>;
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TOpenSslFree<EVP_CIPHER_CTX_free>>;

// Bytes that must not outlive their use: wiped when released.
class TSecretBytes {
public:
    // The size is fixed here and the buffer never grows, so no reallocation can leave an unwiped
    // copy behind.
    explicit TSecretBytes(std::size_t size)
        : FBytes(size)
    {
    }
    // OPENSSL_cleanse is used because a plain memset just before the memory is released may be
    // optimised away.
    ~TSecretBytes() { OPENSSL_cleanse(FBytes.data(), FBytes.size()); }
    // Not copyable, so that the secret stays in this one buffer.
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;

    unsigned char* Data() { return FBytes.data(); }
    std::size_t Size() const { return FBytes.size(); }

private:
    std::vector<unsigned char> FBytes;
};

const unsigned char* Bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Makes a view, not a copy: the bytes must stay in place while it is used. The size is passed
// along because binary data may contain zero bytes.
std::string_view Text(const unsigned char* bytes, std::size_t size)
{
    return { reinterpret_cast<const char*>(bytes), size };
}

// An RSA key from its numbers: the public half alone, or the whole
// two-prime key.
TPKey RsaKey(const TRsaPublicKey& publicKey, const TRsaPrivateKey* privateKey)
{
    // Value only refers to the bytes in the caller's key structures, so no further copy of the
    // private numbers is made in this list.
    struct TNumber {
        const char* Name;
        std::string_view Value;
        bool Secret;
    };
    std::vector<TNumber> numbers { { OSSL_PKEY_PARAM_RSA_N, publicKey.Modulus, false },
        { OSSL_PKEY_PARAM_RSA_E, publicKey.Exponent, false } };
    if (privateKey) {
        // The primes, exponents and coefficient are handed over as they stand in the key file and
        // not worked out again from the other numbers.
        numbers.insert(numbers.end(),
            { { OSSL_PKEY_PARAM_RSA_D, privateKey->PrivateExponent, true },
                { OSSL_PKEY_PARAM_RSA_FACTOR1, privateKey->Prime1, true },
                { OSSL_PKEY_PARAM_RSA_FACTOR2, privateKey->Prime2, true },
                { OSSL_PKEY_PARAM_RSA_EXPONENT1, privateKey->Exponent1, true },
                { OSSL_PKEY_PARAM_RSA_EXPONENT2, privateKey->Exponent2, true },
                { OSSL_PKEY_PARAM_RSA_COEFFICIENT1, privateKey->Coefficient, true } });
    }
    TParamBuild build(OSSL_PARAM_BLD_new());
    if (!build)
        return nullptr;
    // The builder refers to the numbers until the parameters are made. It
    // keeps secret numbers apart, and freeing the parameters wipes them.
    std::vector<TBigNum> values;
    // The numbers are read as unsigned big-endian bytes, so a leading zero byte from DER changes
    // nothing. When the vector grows, only the owning pointers move; the numbers that the builder
    // refers to stay where they are.
    for (const auto& number : numbers) {
        values.emplace_back(number.Secret ? BN_secure_new() : BN_new());
        if (!values.back()
            || !BN_bin2bn(Bytes(number.Value), static_cast<int>(number.Value.size()), values.back().get())
            || !OSSL_PARAM_BLD_push_BN(build.get(), number.Name, values.back().get()))
            return nullptr;
    }
    TParams params(OSSL_PARAM_BLD_to_param(build.get()));
    TPKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    // The key gets its own copy of the numbers, so parameters and numbers can be released on
    // return. A null result stands for any failed step, and the callers turn it into their own
    // message.
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, privateKey ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get())
            != 1)
        return nullptr;
    return TPKey(key);
}

// Returns the raw digest bytes, 32 for SHA-256, not hexadecimal text. Even empty input has a
// digest, so an empty result can only mean failure.
std::string Sha256(const EVP_MD* sha256, std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, sha256, nullptr) != 1)
        return {};
    return std::string(Text(digest, length));
}

// The signing time as the library writes it: UTCTime for the years 1950 to
// 2049, GeneralizedTime otherwise.
std::string SigningTime()
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    // The reentrant form fills a local structure; gmtime would share one static result between
    // threads.
    gmtime_r(&now, &tm);
    int year = tm.tm_year + 1900;
    char text[32];
    // UTCTime has two year digits, read as 1950 to 2049. The year 2049 is therefore written as
    // "49", while 2050 would be read back as 1950 and takes the form with four digits.
    if (year >= 1950 && year < 2050) {
        std::strftime(text, sizeof text, "%y%m%d%H%M%SZ", &tm);
        return der::Tlv(der::UtcTime, text);
    }
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &tm);
    return der::Tlv(der::GeneralizedTime, text);
}

// An attribute is a sequence of its identifier and a set of values; here the set holds exactly
// one. The value must already be a complete DER element.
std::string Attribute(std::string_view oidContents, const std::string& value)
{
    return der::Tlv(der::Sequence, der::Concat({ der::ObjectId(oidContents), der::Tlv(der::Set, value) }));
}

// The ciphers that the library's signing lists as the seller's S/MIME
// capabilities, strongest first, as it writes them.
std::string SmimeCapabilities()
{
    auto cipher = [](std::string_view oidContents) { return der::Tlv(der::Sequence, der::ObjectId(oidContents)); };
    // With RC2 left out of the library both uses below disappear, hence the attribute against the
    // unused warning. One identifier serves all RC2 strengths, so the key length follows as an
    // integer parameter.
    [[maybe_unused]] auto rc2 = [](unsigned keyBits) {
        return der::Tlv(der::Sequence, der::Concat({ der::ObjectId(oid::Rc2Cbc), der::SmallInteger(keyBits) }));
    };
    // The order is part of the meaning, as the list states a preference. The conditions follow the
    // library's build options, so a cipher it was built without is not listed.
    std::string list = cipher(oid::Aes256Cbc) + cipher(oid::Aes192Cbc) + cipher(oid::Aes128Cbc);
#ifndef OPENSSL_NO_DES
    list += cipher(oid::DesEde3Cbc);
#endif
#ifndef OPENSSL_NO_RC2
    list += rc2(128) + rc2(64);
#endif
#ifndef OPENSSL_NO_DES
    list += cipher(oid::DesCbc);
#endif
#ifndef OPENSSL_NO_RC2
    list += rc2(40);
#endif
    return der::Tlv(der::Sequence, list);
}

// This pair is how PKCS#7 points to a certificate. Both fields are joined unchanged, so they must
// hold whole DER elements with tag and length.
std::string IssuerAndSerial(const TCertificateFields& cert)
{
    return der::Tlv(der::Sequence, der::Concat({ cert.Issuer, cert.Serial }));
}

// PKCS#7 signed data of `data`, DER.
std::string SignedData(std::string_view data, const EVP_MD* sha256, const TCertificateFields& seller, EVP_PKEY* key,
    const TButtonKeyFiles& files)
{
    // Gives the exception back instead of throwing it, so that each place of failure shows its own
    // throw.
    auto fail = [&files]() {
        ERR_clear_error();
        return EDodedizError::Format("Unable to sign the button with the key in \"%s\"", files.SellerKey);
    };
    // Covers the bare data without the tag and length of the octet string that later holds it,
    // which is how a verifier computes it.
    std::string contentDigest = Sha256(sha256, data);
    if (contentDigest.empty())
        throw fail();
    // Signed as a SET, embedded as [0] IMPLICIT.
    std::string attributes = der::SetOf(der::Set,
        { Attribute(oid::ContentType, der::ObjectId(oid::Pkcs7Data)), Attribute(oid::SigningTime, SigningTime()),
            Attribute(oid::MessageDigest, der::Tlv(der::OctetString, contentDigest)),
            Attribute(oid::SmimeCapabilities, SmimeCapabilities()) });
    // Must come before the tag is changed in the next step: a verifier hashes the attributes with
    // the SET tag, so a digest over the embedded form would not verify. Only the first byte
    // differs between the two forms; length and contents stay the same.
    std::string attributesDigest = Sha256(sha256, attributes);
    attributes[0] = static_cast<char>(der::Context0);

    TPKeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    std::size_t signatureLength = 0;
    // EVP_PKEY_sign expects a finished digest, not the message. Naming the digest algorithm makes
    // the padding include its identifier, which verifiers expect. The call with a null buffer only
    // asks for the size, 256 bytes with a 2048-bit key.
    if (attributesDigest.empty() || !context || EVP_PKEY_sign_init(context.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_CTX_set_signature_md(context.get(), sha256) != 1
        || EVP_PKEY_sign(context.get(), nullptr, &signatureLength, Bytes(attributesDigest), attributesDigest.size())
            != 1)
        throw fail();
    std::vector<unsigned char> signature(signatureLength);
    // The length goes in as the size of the buffer and comes back as the bytes written; the latter
    // is what gets embedded.
    if (EVP_PKEY_sign(
            context.get(), signature.data(), &signatureLength, Bytes(attributesDigest), attributesDigest.size())
        != 1)
        throw fail();

    // The signature covers the attributes, and these hold the digest of the data, so the data is
    // signed indirectly. The attributes go in without a wrapper because they already carry their
    // own tag.
    std::string signerInfo = der::Tlv(der::Sequence,
        der::Concat({ der::SmallInteger(1), IssuerAndSerial(seller), der::AlgorithmWithNull(oid::Sha256), attributes,
            der::AlgorithmWithNull(oid::RsaEncryption),
            der::Tlv(der::OctetString, Text(signature.data(), signatureLength)) }));
    std::string content = der::Tlv(der::Sequence,
        der::Concat({ der::ObjectId(oid::Pkcs7Data), der::Tlv(der::Context0, der::Tlv(der::OctetString, data)) }));
    // The certificate list is an implicitly tagged set, so the context tag takes the place of the
    // SET tag and the seller's certificate follows directly.
    std::string signedData = der::Tlv(der::Sequence,
        der::Concat({ der::SmallInteger(1), der::Tlv(der::Set, der::AlgorithmWithNull(oid::Sha256)), content,
            der::Tlv(der::Context0, seller.Der), der::Tlv(der::Set, signerInfo) }));
    return der::Tlv(
        der::Sequence, der::Concat({ der::ObjectId(oid::Pkcs7SignedData), der::Tlv(der::Context0, signedData) }));
}

// PKCS#7 enveloped data of `content` for PayPal, DER.
std::string EnvelopedData(std::string_view content, const TCertificateFields& paypal, const TButtonKeyFiles& files)
{
    auto fail = [&files]() {
        ERR_clear_error();
        return EDodedizError::Format("Unable to encrypt the button for the certificate in \"%s\"", files.PayPalCert);
    };
    TCipher cipher(FetchTripleDesCbc());
    TCipherContext context(EVP_CIPHER_CTX_new());
    // The first initialisation sets the cipher alone. Key length, IV length and key generation all
    // depend on it, so it has to come before them.
    if (!cipher || !context || EVP_EncryptInit_ex2(context.get(), cipher.get(), nullptr, nullptr, nullptr) != 1)
        throw fail();
    // The cipher makes its own key (DES keys carry parity bits).
    TSecretBytes key(static_cast<std::size_t>(EVP_CIPHER_CTX_get_key_length(context.get())));
    // The IV travels in the clear inside the envelope, so it needs no wiped buffer. Its length is
    // checked before random bytes are written into this fixed array.
    unsigned char iv[EVP_MAX_IV_LENGTH];
    int ivLength = EVP_CIPHER_CTX_get_iv_length(context.get());
    if (ivLength <= 0 || ivLength > EVP_MAX_IV_LENGTH || EVP_CIPHER_CTX_rand_key(context.get(), key.Data()) != 1
        || RAND_bytes(iv, ivLength) != 1 || EVP_EncryptInit_ex2(context.get(), nullptr, key.Data(), iv, nullptr) != 1)
        throw fail();
    // Padding adds between one byte and a full block. With blocks of 8, 100 bytes become 104 and
    // 104 become 112, so one extra block is always enough.
    std::vector<unsigned char> encrypted(
        content.size() + static_cast<std::size_t>(EVP_CIPHER_CTX_get_block_size(context.get())));
    int length = 0;
    int last = 0;
    // The final call writes the padded last block behind what the update wrote. For 100 bytes that
    // is 96 and then 8, and the sum of both lengths is the real size.
    if (EVP_EncryptUpdate(context.get(), encrypted.data(), &length, Bytes(content), static_cast<int>(content.size()))
            != 1
        || EVP_EncryptFinal_ex(context.get(), encrypted.data() + length, &last) != 1)
        throw fail();

    TPKey paypalKey = RsaKey(paypal.PublicKey, nullptr);
    // A key that could not be built gives a null context, so the one test below covers both
    // failures.
    TPKeyContext keyContext(paypalKey ? EVP_PKEY_CTX_new_from_pkey(nullptr, paypalKey.get(), nullptr) : nullptr);
    std::size_t encryptedKeyLength = 0;
    if (!keyContext || EVP_PKEY_encrypt_init(keyContext.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(keyContext.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_encrypt(keyContext.get(), nullptr, &encryptedKeyLength, key.Data(), key.Size()) != 1)
        throw fail();
    std::vector<unsigned char> encryptedKey(encryptedKeyLength);
    // Only the short content key goes through RSA, since RSA cannot take more than its modulus
    // size less the padding; the content itself can have a greater length.
    if (EVP_PKEY_encrypt(keyContext.get(), encryptedKey.data(), &encryptedKeyLength, key.Data(), key.Size()) != 1)
        throw fail();

    std::string recipient = der::Tlv(der::Sequence,
        der::Concat({ der::SmallInteger(0), IssuerAndSerial(paypal), der::AlgorithmWithNull(oid::RsaEncryption),
            der::Tlv(der::OctetString, Text(encryptedKey.data(), encryptedKeyLength)) }));
    // The IV is the cipher's parameter here, and the recipient needs it to decrypt the first
    // block.
    std::string algorithm = der::Tlv(der::Sequence,
        der::Concat({ der::ObjectId(oid::DesEde3Cbc),
            der::Tlv(der::OctetString, Text(iv, static_cast<std::size_t>(ivLength))) }));
    // The encrypted bytes replace the contents of an octet string, so the tag is the primitive
    // one, unlike the constructed tag used where a whole element is wrapped. The length is taken
    // from the two cipher calls, as the buffer may be longer.
    std::string encryptedContent = der::Tlv(der::Sequence,
        der::Concat({ der::ObjectId(oid::Pkcs7Data), algorithm,
            der::Tlv(der::Context0Primitive, Text(encrypted.data(), static_cast<std::size_t>(length + last))) }));
    std::string enveloped = der::Tlv(
        der::Sequence, der::Concat({ der::SmallInteger(0), der::Tlv(der::Set, recipient), encryptedContent }));
    return der::Tlv(
        der::Sequence, der::Concat({ der::ObjectId(oid::Pkcs7EnvelopedData), der::Tlv(der::Context0, enveloped) }));
}

} // namespace

// Needs a private key that belongs to the seller's certificate: the signature comes from the key
// and the signer's name from the certificate, and the two are not compared here. The files serve
// only to name the culprit in messages.
std::string SignAndEnvelope(std::string_view data, const TCertificateFields& seller, const TRsaPrivateKey& sellerKey,
    const TCertificateFields& paypal, const TButtonKeyFiles& files)
{
    TDigest sha256(EVP_MD_fetch(nullptr, "SHA2-256", nullptr));
    TPKey key = RsaKey(sellerKey.Public, &sellerKey);
    if (!sha256 || !key) {
        ERR_clear_error();
        throw EDodedizError::Format("Unable to sign the button with the key in \"%s\"", files.SellerKey);
    }
    // Kept in a local string because EnvelopedData takes only a view of it.
    std::string signedData = SignedData(data, sha256.get(), seller, key.get(), files);
    return PemText("PKCS7", EnvelopedData(signedData, paypal, files));
}

} // namespace dodediz::encrypt
