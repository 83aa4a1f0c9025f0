// The encryption tool's PKCS#7 structures must be what the openssl
// command-line recipe gives, for every form of key file, and pages PayPal
// can open.

#include "EncryptTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace dodediz::test;

namespace {

// Holds the awkward cases on purpose: a comma inside a value, a two-byte UTF-8 letter and a space
// after "return=". The test of the key forms spells out what must become of them.
const char* const Variables = "cmd=_xclick,business=seller@example.com,item_name=Caf\xc3\xa9, large,amount=3.5,"
                              "cert_id=ABCDEFGH12345,return= https://example.com/thanks,bn=PP-BuyNowBF";

// The structure that `openssl asn1parse` shows, without the offsets and
// without the values that differ from run to run: times, signatures,
// encrypted keys and initialisation vectors.
std::vector<std::string> Structure(const std::string& dir, const std::string& file, const char* form)
{
    auto parsed = RunProgram({ "openssl", "asn1parse", "-i", "-inform", form, "-in", file }, dir);
    EXPECT_EQ(parsed.ExitCode, 0) << parsed.Err;
    std::vector<std::string> lines;
    for (auto line : SplitLines(parsed.Out)) {
        // Drops the offset, but only if nothing except blanks and digits stands before the first
        // colon: "   4:d=1  hl=2 l=9 prim: OBJECT" becomes "d=1  hl=2 l=9 prim: OBJECT". Depth and
        // lengths stay and are compared.
        auto colon = line.find(':');
        if (colon != std::string::npos && line.find_first_not_of(" 0123456789") == colon)
            line.erase(0, colon + 1);
        // Cuts after the label, so the kind of element and its length still count while its value
        // doesn't.
        for (const char* variable : { "UTCTIME", "[HEX DUMP]" }) {
            auto at = line.find(variable);
            if (at != std::string::npos)
                line.erase(at + std::strlen(variable));
        }
        lines.push_back(line);
    }
    return lines;
}

// An EC key and its self-signed certificate, from the command-line tool.
TTestIdentity EcIdentity(const TempDir& dir)
{
    // With -nodes the key is written unencrypted, so neither openssl nor our tool needs a
    // passphrase for it.
    auto made
        = RunProgram({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                         "-keyout", "ec-key.pem", "-out", "ec-cert.pem", "-subj", "/CN=EC seller - TEST ONLY" },
            dir.Path().string());
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    // openssl writes PEM as text: CR LF line ends on Windows.
    std::string cert = ReadBytes(dir.File("ec-cert.pem"));
    // The certificate is later compared as text with the signer's PEM, where a CR would make equal
    // certificates differ; the key is only written to a file.
    std::erase(cert, '\r');
    return { ReadBytes(dir.File("ec-key.pem")), cert };
}

// The seller's key converted by `openssl pkey` (PKCS#1 needs -traditional).
std::string ConvertedKey(const TempDir& dir, const std::vector<std::string>& options)
{
    // Each call overwrites in.pem and out.key in the given folder, so the result is returned as
    // bytes and calls sharing a folder must not overlap.
    WriteBytes(dir.File("in.pem"), SellerIdentity().KeyPem);
    std::vector<std::string> argv { "openssl", "pkey", "-in", "in.pem", "-out", "out.key" };
    argv.insert(argv.end(), options.begin(), options.end());
    auto converted = RunProgram(argv, dir.Path().string());
    EXPECT_EQ(converted.ExitCode, 0) << converted.Err;
    return ReadBytes(dir.File("out.key"));
}

} // namespace

TEST(ButtonForm, SignedAndEnvelopedLikeTheOpenSslRecipe)
{
    TempDir work;
    WriteBytes(work.File("my-pubcert.pem"), SellerIdentity().CertPem);
    WriteKeyFile(work.File("my-prvkey.pem"), SellerIdentity().KeyPem);
    WriteBytes(work.File("paypal_cert_pem.txt"), PayPalIdentity().CertPem);
    WriteBytes(work.File("paypal-key.pem"), PayPalIdentity().KeyPem);
    auto made = RunProgram(
        { BinDir() + "/dodediz", "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt", Variables, "page.htm" },
        work.Path().string(), { { "DODEDIZ_KEY_PASSPHRASE", std::nullopt } });
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    // The page's value is itself a PEM envelope. Decrypting it with PayPal's key leaves the signed
    // structure in ours.der, which the recipe's signature is compared with.
    WriteBytes(work.File("ours.pem"), Between(ReadBytes(work.File("page.htm")), "name=\"encrypted\" value=\"", "\""));
    auto opened = RunProgram({ "openssl", "smime", "-decrypt", "-inform", "PEM", "-in", "ours.pem", "-recip",
                                 "paypal_cert_pem.txt", "-inkey", "paypal-key.pem", "-binary", "-out", "ours.der" },
        work.Path().string());
    ASSERT_EQ(opened.ExitCode, 0) << opened.Err;

    // The recipe on the same data, keys and certificates.
    auto opened2 = OpenButtonPage(ReadBytes(work.File("page.htm")), PayPalIdentity(), SellerIdentity());
    ASSERT_EQ(opened2.Error, "");
    // Lines are joined by "\n" with none after the last. One byte more would change the content's
    // length, and with it the lengths in the structure around it.
    std::string data;
    for (const auto& line : opened2.Lines)
        data += (data.empty() ? "" : "\n") + line;
    WriteBytes(work.File("data.txt"), data);
    // -nodetach keeps the data inside the signature, as in ours, and -binary keeps openssl from
    // turning line ends into CR LF, which would change the signed bytes.
    auto signedByRecipe
        = RunProgram({ "openssl", "smime", "-sign", "-binary", "-nodetach", "-outform", "der", "-in", "data.txt",
                         "-signer", "my-pubcert.pem", "-inkey", "my-prvkey.pem", "-out", "recipe.der" },
            work.Path().string());
    ASSERT_EQ(signedByRecipe.ExitCode, 0) << signedByRecipe.Err;
    // Encrypts ours.der, not recipe.der, so that both envelopes hold the same bytes and any
    // difference in form or length comes from the enveloping alone.
    auto envelopedByRecipe = RunProgram({ "openssl", "smime", "-encrypt", "-des3", "-binary", "-outform", "pem", "-in",
                                            "ours.der", "-out", "recipe.pem", "paypal_cert_pem.txt" },
        work.Path().string());
    ASSERT_EQ(envelopedByRecipe.ExitCode, 0) << envelopedByRecipe.Err;

    // Same structure element by element, same content, same message digest,
    // same certificates and names; the envelope of the same signed bytes has
    // the same form and length.
    auto ours = Structure(work.Path().string(), "ours.der", "DER");
    // Two failed parses would give two empty lists, which are equal; the minimum size keeps such a
    // comparison from passing.
    EXPECT_GT(ours.size(), 40u);
    EXPECT_EQ(ours, Structure(work.Path().string(), "recipe.der", "DER"));
    EXPECT_EQ(Structure(work.Path().string(), "ours.pem", "PEM"), Structure(work.Path().string(), "recipe.pem", "PEM"));
    // openssl writes PEM as text: CR LF line ends on Windows.
    auto pemLength = [&work](const char* file) {
        std::string pem = ReadBytes(work.File(file));
        std::erase(pem, '\r');
        return pem.size();
    };
    EXPECT_EQ(pemLength("ours.pem"), pemLength("recipe.pem"));
}

TEST(ButtonForm, EveryKeyFormGivesAPagePayPalCanOpen)
{
    TempDir convert;
    TTestIdentity ec = EcIdentity(convert);
    const std::string passphrase = "long enough passphrase";
    struct Case {
        const char* name;
        TTestIdentity seller;
        std::vector<TEnvChange> env;
    };
    // Entries of a braced list are evaluated from left to right, so the conversions take turns
    // with the files in the shared folder, and each case keeps its own copy of the bytes.
    const Case cases[] = {
        { "PKCS#8 PEM", SellerIdentity(), {} },
        { "PKCS#1 PEM", { ConvertedKey(convert, { "-traditional" }), SellerIdentity().CertPem }, {} },
        { "PKCS#8 DER", { ConvertedKey(convert, { "-outform", "DER" }), SellerIdentity().CertPem }, {} },
        { "PKCS#1 DER", { ConvertedKey(convert, { "-traditional", "-outform", "DER" }), SellerIdentity().CertPem },
            {} },
        { "encrypted PKCS#1 PEM",
            { ConvertedKey(convert, { "-traditional", "-aes128", "-passout", "pass:" + passphrase }),
                SellerIdentity().CertPem },
            { { "DODEDIZ_KEY_PASSPHRASE", passphrase } } },
        { "an EC key", ec, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        WriteBytes(work.File("my-pubcert.pem"), c.seller.CertPem);
        WriteKeyFile(work.File("my-prvkey.pem"), c.seller.KeyPem);
        WriteBytes(work.File("paypal_cert_pem.txt"), PayPalIdentity().CertPem);
        // The passphrase is cleared first and the case's own settings follow. For the encrypted
        // key the variable is named twice, and the later entry is the one that has to count.
        std::vector<TEnvChange> env { { "DODEDIZ_KEY_PASSPHRASE", std::nullopt } };
        env.insert(env.end(), c.env.begin(), c.env.end());
        auto made = RunProgram(
            { BinDir() + "/dodediz", "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt", Variables, "page.htm" },
            work.Path().string(), env);
        // A failed ASSERT leaves the whole test, so the forms after the failing one are not tried;
        // SCOPED_TRACE tells which one it was.
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        // Success isn't enough: a warning about any of these key forms fails the case too.
        EXPECT_EQ(made.Err, "");
        auto opened = OpenButtonPage(ReadBytes(work.File("page.htm")), PayPalIdentity(), c.seller);
        ASSERT_EQ(opened.Error, "");
        EXPECT_EQ(opened.SignerPem, c.seller.CertPem);
        // "Caf\xc3\xa9, large" stays one value although commas separate the variables, the blank
        // after "return=" is gone, and the tool adds "charset=utf-8" at the end, which Variables
        // doesn't contain.
        std::vector<std::string> expected { "cmd=_xclick", "business=seller@example.com",
            "item_name=Caf\xc3\xa9, large", "amount=3.5", "cert_id=ABCDEFGH12345", "return=https://example.com/thanks",
            "bn=PP-BuyNowBF", "charset=utf-8" };
        EXPECT_EQ(opened.Lines, expected);
    }
}
