#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dodediz::test {

// A throwaway RSA-2048 key and its self-signed certificate, both PEM.
struct TTestIdentity {
    std::string KeyPem;
    std::string CertPem;
};

// Makes a key and a certificate valid from `notBeforeDays` to `notAfterDays`
// days from now (negative days lie in the past).
TTestIdentity MakeIdentity(const std::string& commonName, long notBeforeDays = -1, long notAfterDays = 365);

// The same key as PKCS#8 PEM encrypted with AES-256-CBC under `passphrase`.
std::string EncryptedKeyPem(const std::string& keyPem, const std::string& passphrase);

// The same key as PKCS#1 PEM with one bit flipped in each of its private
// exponents (d, d mod (p-1), d mod (q-1)): its public half still matches
// the certificate, and it still signs, but the signatures are wrong.
std::string DamagedKeyPem(const std::string& keyPem);

// Writes a private key file readable by its owner only, as keys should be.
void WriteKeyFile(const std::string& fileName, const std::string& bytes);

// One seller and one stand-in PayPal identity, made once per test process.
const TTestIdentity& SellerIdentity();
const TTestIdentity& PayPalIdentity();

std::vector<std::string> SplitLines(const std::string& text);

// The text between the first `open` and the next `close`; empty if absent.
std::string Between(const std::string& text, const std::string& open, const std::string& close);

// What PayPal gets out of a page: the signed lines and the signer.
struct TOpenedButton {
    std::string Error; // empty when decrypting and verifying worked
    std::vector<std::string> Lines;
    std::string SignerPem;
};

// Decrypts the page's `encrypted` value with PayPal's key and verifies the
// signature, both with the openssl command-line tool. With `trustSeller`
// the seller's self-signed certificate is the one trusted certificate;
// without it the certificate's dates and trust are not checked (the
// signature still is) and the caller compares `SignerPem` itself.
TOpenedButton OpenButtonPage(
    const std::string& page, const TTestIdentity& payPal, const TTestIdentity& seller, bool trustSeller = true);

} // namespace dodediz::test
