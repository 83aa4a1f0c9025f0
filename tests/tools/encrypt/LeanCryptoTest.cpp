// The envelope's cipher, fetched through a provider of its own so that the
// crypto library does not build all its other ciphers first.

#include "LeanCrypto.h"
#include "OpenSslPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/provider.h>

using namespace dodediz::encrypt;

namespace {

using TCipher = std::unique_ptr<EVP_CIPHER, dodediz::encrypt::TOpenSslFree<EVP_CIPHER_free>>;
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, dodediz::encrypt::TOpenSslFree<EVP_CIPHER_CTX_free>>;

// Runs one whole encryption or decryption in a single call. The cipher's own padding stays on, so
// the output is never shorter than the real result needs. A failing step gives the text "(failed)"
// instead of throwing, and the caller's comparison then shows it.
std::string Crypt(
    const EVP_CIPHER* cipher, bool encrypt, const unsigned char* key, const unsigned char* iv, const std::string& input)
{
    TCipherContext context(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 8 bytes, so one spare block is enough: 8 bytes of input give 16 of output.
    std::string output(input.size() + 8, '\0');
    int length = 0, last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (!context || EVP_CipherInit_ex2(context.get(), cipher, key, iv, encrypt ? 1 : 0, nullptr) != 1
        || EVP_CipherUpdate(context.get(), out, &length, reinterpret_cast<const unsigned char*>(input.data()),
               static_cast<int>(input.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), out + length, &last) != 1)
        return "(failed)";
    // The final call writes what is left after the update, so the two lengths add up to the real
    // size; when decrypting, this also cuts off the room the padding took.
    output.resize(static_cast<std::size_t>(length + last));
    return output;
}

} // namespace

TEST(LeanCrypto, TripleDesComesFromItsOwnProviderAndMatchesTheDefaultOne)
{
    TCipher ours(FetchTripleDesCbc());
    ASSERT_TRUE(ours);
    EXPECT_STREQ(OSSL_PROVIDER_get0_name(EVP_CIPHER_get0_provider(ours.get())), "dodediz-des-ede3-cbc");
    EXPECT_TRUE(EVP_CIPHER_is_a(ours.get(), "DES-EDE3-CBC"));
    EXPECT_EQ(EVP_CIPHER_get_key_length(ours.get()), 24);
    EXPECT_EQ(EVP_CIPHER_get_iv_length(ours.get()), 8);

    TCipher plain(EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr));
    ASSERT_TRUE(plain);
    // An ordinary fetch of the same name must still be answered by another provider, otherwise the
    // comparisons below would set the cipher against itself.
    EXPECT_STRNE(OSSL_PROVIDER_get0_name(EVP_CIPHER_get0_provider(plain.get())), "dodediz-des-ede3-cbc");

    // Keys made by the cipher itself: 24 bytes of odd-parity DES keys.
    TCipherContext context(EVP_CIPHER_CTX_new());
    unsigned char key[24];
    // The context needs its cipher before it can make a key, because the key's length and form
    // come from the cipher. Key and IV stay null here.
    ASSERT_EQ(EVP_EncryptInit_ex2(context.get(), ours.get(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_rand_key(context.get(), key), 1);
    // A DES key byte holds seven key bits and one parity bit, which makes the number of set bits
    // odd: 0x01 passes, 0x03 does not.
    for (unsigned char byte : key)
        EXPECT_EQ(__builtin_popcount(byte) % 2, 1) << int(byte);

    const unsigned char iv[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // The sizes lie on both sides of the 8-byte block border, with the empty text and a long one
    // besides.
    for (std::size_t size : { 0, 1, 7, 8, 9, 1900 }) {
        std::string text(size, 'x');
        // The pattern wraps at 256, so the long text holds bytes of every value, zero included.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>(i * 7);
        std::string encrypted = Crypt(ours.get(), true, key, iv, text);
        // A full last block still gets a block of padding: 7 bytes become 8, 8 become 16, and 1900
        // become 1904.
        EXPECT_EQ(encrypted.size(), (size / 8 + 1) * 8);
        EXPECT_EQ(encrypted, Crypt(plain.get(), true, key, iv, text)) << size;
        EXPECT_EQ(Crypt(plain.get(), false, key, iv, encrypted), text) << size;
    }
}
