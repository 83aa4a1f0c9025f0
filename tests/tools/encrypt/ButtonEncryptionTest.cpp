// The pages' cryptography called in this process, as the interpreter's
// workers call it, with the copies each thread keeps of the parsed files.

#include "EncryptTestSupport.h"
#include "TestSupport.h"

#include "ButtonEncryption.h"
#include "TKeyFileCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dodediz::test;
using dodediz::encrypt::EncryptButtonData;
using dodediz::encrypt::TKeyFileCache;
using dodediz::encrypt::TMemoryBuffer;

TEST(ButtonEncryption, EveryPageIsSignedByTheSellerWhileTheThreadsCopiesStartAfresh)
{
    // Each line names a PayPal certificate file of its own while the
    // seller's files stay: the thread's copies fill up and start afresh in
    // the middle of some page, after that page took the seller's copy.
    TempDir work;
    WriteBytes(work.File("my-pubcert.pem"), SellerIdentity().CertPem);
    WriteKeyFile(work.File("my-prvkey.pem"), SellerIdentity().KeyPem);
    TKeyFileCache cache;
    constexpr int Lines = 150; // well beyond the copies a thread keeps
    std::vector<std::string> warnings;
    std::string lastEnvelope;
    for (int line = 0; line < Lines; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        const std::string paypal = work.File("paypal-" + std::to_string(line) + ".pem");
        WriteBytes(paypal, PayPalIdentity().CertPem);
        TMemoryBuffer envelope;
        const std::string error = ErrorOf([&] {
            envelope = EncryptButtonData(
                "cmd=_xclick\nbusiness=seller@example.com\nitem_number=" + std::to_string(line),
                { work.File("my-pubcert.pem"), work.File("my-prvkey.pem"), paypal }, nullptr,
                [&warnings](const std::string& text) { warnings.push_back(text); }, cache);
        });
        ASSERT_EQ(error, "<no error>");
        lastEnvelope.assign(envelope->data, envelope->length);
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    const TOpenedButton opened
        = OpenButtonPage("name=\"encrypted\" value=\"" + lastEnvelope + "\"", PayPalIdentity(), SellerIdentity());
    ASSERT_EQ(opened.Error, "");
    EXPECT_EQ(opened.SignerPem, SellerIdentity().CertPem);
    EXPECT_EQ(opened.Lines,
        (std::vector<std::string> {
            "cmd=_xclick", "business=seller@example.com", "item_number=" + std::to_string(Lines - 1) }));
}
