// The encryption tool as a program, with the openssl command-line tool as
// the peer that decrypts and verifies what it makes, as PayPal would.

#include "EncryptTestSupport.h"
#include "TButtonTool.h"
#include "TestSupport.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace dodediz::test;

namespace {

// The names are relative and the tool runs inside the work folder, so its error messages quote
// them exactly as they stand here.
const char* const SellerCert = "my-pubcert.pem";
const char* const SellerKey = "my-prvkey.pem";
const char* const PayPalCert = "paypal_cert_pem.txt";

// A batch line's variables as the window writes them, `return` with its
// leading blank.
const char* const TypicalVariables
    = "cmd=_xclick,business=seller@example.com,item_name=Mug,item_number=M-1,amount=8.5,currency_code=EUR,lc=IT,"
      "cert_id=ABCDEFGH12345,no_shipping=1,no_note=1,return= https://example.com/thanks,"
      "cancel_return=https://example.com/cancel,bn=PP-BuyNowBF";

// A line that fails: how the folder is prepared, the line's variables and
// page, the one error line, and the files it removes.
struct TFailingLine {
    const char* name;
    std::function<void(TempDir&)> prepare;
    std::string variables;
    std::string page;
    std::string message;
    std::vector<std::string> gone = {};
};

class DodedizTool : public testing::Test {
protected:
    TempDir FWork; // the seller's working folder
    TempDir FPeer; // PayPal's side: its private key and the files of the checks

    void SetUp() override { ResetFolders(); }

    // Empties both folders and lays out the usual files again.
    void ResetFolders()
    {
        // The contents are removed but the folders stay, so paths taken from the two TempDir
        // objects remain good for the whole test.
        for (const TempDir* dir : { &FWork, &FPeer }) {
            for (const auto& entry : std::filesystem::directory_iterator(dir->Path()))
                std::filesystem::remove_all(entry.path());
        }
        WriteBytes(FWork.File(SellerCert), SellerIdentity().CertPem);
        WriteKeyFile(FWork.File(SellerKey), SellerIdentity().KeyPem);
        WriteBytes(FWork.File(PayPalCert), PayPalIdentity().CertPem);
        WriteBytes(FPeer.File("paypal-key.pem"), PayPalIdentity().KeyPem);
        WriteBytes(FPeer.File("paypal-cert.pem"), PayPalIdentity().CertPem);
        WriteBytes(FPeer.File("seller-cert.pem"), SellerIdentity().CertPem);
    }

    // The tool gets the usual three file names, so a case changes what lies under those names and
    // not the command line. The page name is relative to the work folder.
    TRunResult Run(const std::string& variables, const std::string& page = "Mug.htm", std::vector<TEnvChange> env = {},
        bool unprivileged = false)
    {
        // Only what a case sets reaches the tool.
        env.insert(env.begin(), { "DODEDIZ_KEY_PASSPHRASE", std::nullopt });
        // Both removals are put in front of the case's own entries, so a setting that a case gives
        // comes later and holds, while one from the tester's shell is gone.
        env.insert(env.begin(), { "DODEDIZ_SANDBOX", std::nullopt });
        return RunProgram({ BinDir() + "/dodediz", SellerCert, SellerKey, PayPalCert, variables, page },
            FWork.Path().string(), env, unprivileged);
    }

    // How the tool names the folder where a key file that cannot be opened
    // was looked for: on Windows, after the file's name.
    std::string KeyFolderNote() const
    {
#ifdef _WIN32
        return " in " + FWork.Path().string();
#else
        return "";
#endif
    }

    bool PageExists(const std::string& page = "Mug.htm") const
    {
        return std::filesystem::exists(FWork.Path() / page);
    }

    // What PayPal recovers from the page; the signer must be the seller.
    std::vector<std::string> Recover(const std::string& page = "Mug.htm")
    {
        auto opened = OpenButtonPage(ReadBytes(FWork.File(page)), PayPalIdentity(), SellerIdentity());
        EXPECT_EQ(opened.Error, "");
        // The expectation above does not end the function, and an ASSERT cannot be used in one
        // that returns a value. The empty list stops the checks here and makes the caller's
        // comparison fail as well.
        if (!opened.Error.empty())
            return {};
        EXPECT_EQ(opened.SignerPem, SellerIdentity().CertPem);
        return opened.Lines;
    }
};

} // namespace

TEST_F(DodedizTool, PayPalRecoversTheSignedVariables)
{
    struct Case {
        const char* name;
        std::string variables;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        { "the window's line", TypicalVariables,
            { "cmd=_xclick", "business=seller@example.com", "item_name=Mug", "item_number=M-1", "amount=8.5",
                "currency_code=EUR", "lc=IT", "cert_id=ABCDEFGH12345", "no_shipping=1", "no_note=1",
                "return=https://example.com/thanks", "cancel_return=https://example.com/cancel", "bn=PP-BuyNowBF" } },
        { "commas inside values and empty values left out",
            "cmd=_xclick,business=a@b.c,item_name=Shirt, red, size M,item_number=,lc=,cert_id=X1,return= ,bn=PP",
            { "cmd=_xclick", "business=a@b.c", "item_name=Shirt, red, size M", "cert_id=X1", "bn=PP" } },
        { "UTF-8 names", "business=a@b.c,item_name=Caf\xc3\xa9 cr\xc3\xa8me \xe2\x82\xac,cert_id=X1",
            { "business=a@b.c", "item_name=Caf\xc3\xa9 cr\xc3\xa8me \xe2\x82\xac", "cert_id=X1", "charset=utf-8" } },
#ifdef _WIN32
        // The command line is UTF-16 text: a name in the ANSI code page
        // arrives as its characters, and is signed as UTF-8.
        { "windows-1252 names", "business=a@b.c,item_name=Caf\xe9,cert_id=X1",
            { "business=a@b.c", "item_name=Caf\xc3\xa9", "cert_id=X1", "charset=utf-8" } },
#else
        { "windows-1252 names", "business=a@b.c,item_name=Caf\xe9,cert_id=X1",
            { "business=a@b.c", "item_name=Caf\xe9", "cert_id=X1", "charset=windows-1252" } },
#endif
        { "markup, apostrophes, percent signs and equals signs",
            "business=a@b.c,item_name=<script>alert('x')</script> 100% a=b,cert_id=X1",
            { "business=a@b.c", "item_name=<script>alert('x')</script> 100% a=b", "cert_id=X1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Run(c.variables);
        ASSERT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(Recover(), c.lines);
    }
}

TEST_F(DodedizTool, EnvelopesWithTripleDesForPayPalOnly)
{
    ASSERT_EQ(Run(TypicalVariables).ExitCode, 0);
    WriteBytes(
        FPeer.File("envelope.pem"), Between(ReadBytes(FWork.File("Mug.htm")), "name=\"encrypted\" value=\"", "\""));
    // cms -cmsout -print shows the outer structure without a key, so the content type and cipher
    // can be read before anything is decrypted.
    auto printed = RunProgram(
        { "openssl", "cms", "-cmsout", "-print", "-inform", "PEM", "-in", "envelope.pem" }, FPeer.Path().string());
    ASSERT_EQ(printed.ExitCode, 0) << printed.Err;
    EXPECT_NE(printed.Out.find("contentType: pkcs7-envelopedData"), std::string::npos) << printed.Out;
    EXPECT_NE(printed.Out.find("algorithm: des-ede3-cbc"), std::string::npos) << printed.Out;
    // One recipient: PayPal. The seller's own key cannot open it.
    WriteBytes(FPeer.File("seller-key.pem"), SellerIdentity().KeyPem);
    // The envelope names its recipient by certificate issuer and serial number. With the seller's
    // certificate and key openssl finds no entry it can open, so it must exit with an error.
    auto wrongKey = RunProgram({ "openssl", "smime", "-decrypt", "-inform", "PEM", "-in", "envelope.pem", "-recip",
                                   "seller-cert.pem", "-inkey", "seller-key.pem", "-out", "x.der" },
        FPeer.Path().string());
    EXPECT_NE(wrongKey.ExitCode, 0);
}

TEST_F(DodedizTool, PageShowsTheItemNameEscapedAndPostsToTheChosenSite)
{
    struct Case {
        std::vector<TEnvChange> env;
        const char* action;
        const char* warning;
    };
    // Just the value "1" selects the sandbox. Another value such as "0" keeps the live site but
    // warns, since the seller may have meant something else. An empty value counts as not set and
    // gives no warning.
    const Case cases[] = {
        { {}, "https://www.paypal.com/cgi-bin/webscr", "" },
        { { { "DODEDIZ_SANDBOX", "1" } }, "https://www.sandbox.paypal.com/cgi-bin/webscr", "" },
        { { { "DODEDIZ_SANDBOX", "0" } }, "https://www.paypal.com/cgi-bin/webscr",
            "dodediz: warning: DODEDIZ_SANDBOX is set but not to 1: the page posts to the live PayPal site\n" },
        { { { "DODEDIZ_SANDBOX", "" } }, "https://www.paypal.com/cgi-bin/webscr", "" },
    };
    for (const auto& c : cases) {
        auto result = Run("business=a@b.c,item_name=<script>alert(1)</script> Bob's,cert_id=X1", "Mug.htm", c.env);
        ASSERT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, c.warning);
        std::string page = ReadBytes(FWork.File("Mug.htm"));
        EXPECT_EQ(Between(page, "<form method=\"post\" action=\"", "\""), c.action);
        // The title is compared in its escaped form: '<' and '>' become entities and the
        // apostrophe becomes &#39;. The two checks below then look at the whole page, so the raw
        // name may not slip in at another place either.
        EXPECT_EQ(Between(page, "<title>", "</title>"), "&lt;script&gt;alert(1)&lt;/script&gt; Bob&#39;s");
        EXPECT_EQ(page.find("<script>"), std::string::npos);
        EXPECT_EQ(page.find('\''), std::string::npos);
    }
}

TEST_F(DodedizTool, EachErrorIsOneLineNamingTheFileOrVariableAndLeavesNoPage)
{
    TTestIdentity other = MakeIdentity("Someone else - TEST ONLY");
    TempDir ecDir;
    auto ec = RunProgram({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                             "-keyout", "ec-key.pem", "-out", "ec-cert.pem", "-subj", "/CN=EC - TEST ONLY" },
        ecDir.Path().string());
    ASSERT_EQ(ec.ExitCode, 0) << ec.Err;
    std::string ecCert = ReadBytes(ecDir.File("ec-cert.pem"));
    // The PayPal certificate with its issuer name damaged inside a sound
    // outer structure: invalid UTF-8 in the name's text.
    WriteBytes(ecDir.File("paypal.pem"), PayPalIdentity().CertPem);
    auto der = RunProgram(
        { "openssl", "x509", "-in", "paypal.pem", "-outform", "DER", "-out", "paypal.der" }, ecDir.Path().string());
    ASSERT_EQ(der.ExitCode, 0) << der.Err;
    std::string damagedIssuer = ReadBytes(ecDir.File("paypal.der"));
    const auto issuerName = damagedIssuer.find("Stand-in PayPal");
    ASSERT_NE(issuerName, std::string::npos);
    damagedIssuer.replace(issuerName, 4, "\xff\xff\xff\xff");
    using Case = TFailingLine;
    auto write = [](const char* file, const std::string& bytes) {
        return [file, bytes](TempDir& dir) { WriteBytes(dir.File(file), bytes); };
    };
    auto remove = [](const char* file) { return [file](TempDir& dir) { std::filesystem::remove(dir.File(file)); }; };
    const std::string in = KeyFolderNote();
    const std::vector<Case> cases = {
        { "seller certificate missing", remove(SellerCert), TypicalVariables, "Mug.htm",
            "Unable to open file \"my-pubcert.pem\"" + in + ": No such file or directory" },
        { "seller key missing", remove(SellerKey), TypicalVariables, "Mug.htm",
            "Unable to open file \"my-prvkey.pem\"" + in + ": No such file or directory" },
        { "PayPal certificate missing", remove(PayPalCert), TypicalVariables, "Mug.htm",
            "Unable to open file \"paypal_cert_pem.txt\"" + in + ": No such file or directory" },
#ifdef _WIN32
        // The window started from the Start menu works where no key files are.
        { "every key file missing",
            [](TempDir& dir) {
                for (const char* file : { SellerCert, SellerKey, PayPalCert })
                    std::filesystem::remove(dir.File(file));
            },
            TypicalVariables, "Mug.htm",
            "Unable to open the key files \"my-pubcert.pem\" (No such file or directory), \"my-prvkey.pem\" (No "
            "such file or directory) and \"paypal_cert_pem.txt\" (No such file or directory)"
                + in },
#endif
        { "a folder instead of a certificate",
            [](TempDir& dir) {
                std::filesystem::remove(dir.File(SellerCert));
                std::filesystem::create_directory(dir.Path() / SellerCert);
            },
            TypicalVariables, "Mug.htm", "Unable to open file \"my-pubcert.pem\"" + in + ": Is a directory" },
        { "a key where the certificate belongs", write(SellerCert, SellerIdentity().KeyPem), TypicalVariables,
            "Mug.htm", "\"my-pubcert.pem\" holds no certificate" },
        { "an empty PayPal certificate", write(PayPalCert, ""), TypicalVariables, "Mug.htm",
            "\"paypal_cert_pem.txt\" holds no certificate" },
        { "a web page saved as the PayPal certificate", write(PayPalCert, "<html><body>Log in</body></html>\n"),
            TypicalVariables, "Mug.htm", "\"paypal_cert_pem.txt\" holds no certificate" },
        { "a certificate where the key belongs", write(SellerKey, SellerIdentity().CertPem), TypicalVariables,
            "Mug.htm", "\"my-prvkey.pem\" holds no private key" },
        { "a key that does not match the certificate", write(SellerKey, other.KeyPem), TypicalVariables, "Mug.htm",
            "The private key in \"my-prvkey.pem\" does not match the certificate in \"my-pubcert.pem\"" },
        { "a PayPal certificate without an RSA key", write(PayPalCert, ecCert), TypicalVariables, "Mug.htm",
            "The certificate in \"paypal_cert_pem.txt\" holds no RSA key" },
        { "a PayPal certificate with a damaged issuer name", write(PayPalCert, damagedIssuer), TypicalVariables,
            "Mug.htm", "\"paypal_cert_pem.txt\" holds no certificate" },
        { "a huge file", write(PayPalCert, std::string(3 << 20, 'A')), TypicalVariables, "Mug.htm",
            "\"paypal_cert_pem.txt\" is too large to be a certificate or key file" },
        { "business missing", nullptr, "cmd=_xclick,item_name=Mug,cert_id=X1", "Mug.htm",
            "Variable \"business\" is missing or empty" },
        { "cert_id empty", nullptr, "cmd=_xclick,business=a@b.c,item_name=Mug,cert_id= ", "Mug.htm",
            "Variable \"cert_id\" is missing or empty" },
        { "a price smuggled in through the item name", nullptr,
            "business=a@b.c,item_name=Mug,amount=0.01,amount=12,cert_id=X1", "Mug.htm",
            "Variable \"amount\" is given twice" },
        { "a page in a folder that does not exist", nullptr, TypicalVariables, "missing/Mug.htm",
            "Unable to create file \"missing/Mug.htm\": No such file or directory" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFolders();
        if (c.prepare)
            c.prepare(FWork);
        // A page from an earlier run must not pass for this run's page.
        bool stale = c.page == "Mug.htm";
        if (stale)
            WriteBytes(FWork.File(c.page), "page of an earlier run");
        auto result = Run(c.variables, c.page);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Err, "dodediz: " + c.message + "\n");
        EXPECT_FALSE(PageExists(c.page));
        for (const auto& entry : std::filesystem::directory_iterator(FWork.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".dodediz-", 0), std::string::npos);
    }
}

TEST_F(DodedizTool, ADamagedKeyThatStillMatchesTheCertificateGivesNoPage)
{
    // The key still passes the match with the certificate, so comparing the two is not enough to
    // catch it. The tool finds the damage by verifying its signature with the certificate, and the
    // expected message says so.
    WriteKeyFile(FWork.File(SellerKey), DamagedKeyPem(SellerIdentity().KeyPem));
    WriteBytes(FWork.File("Mug.htm"), "page of an earlier run");
    auto result = Run(TypicalVariables);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err,
        "dodediz: The private key in \"my-prvkey.pem\" makes signatures that its certificate does not verify: the key "
        "file is damaged\n");
    // The earlier page must be gone as well, or the seller could publish it as the result of this
    // run.
    EXPECT_FALSE(PageExists());
}

// One tool, as the interpreter keeps it for a whole batch: a signature is
// checked for the first page of each key, and a key file that is replaced
// between two lines is a new key, checked again.
TEST_F(DodedizTool, AKeyDamagedBetweenTwoLinesOfOneToolGivesNoPage)
{
    dodediz::encrypt::TButtonTool tool;
    auto run = [&](const std::string& page) {
        std::string messages;
        const int code = tool.Run({ "dodediz", FWork.File(SellerCert), FWork.File(SellerKey), FWork.File(PayPalCert),
                                      TypicalVariables, FWork.File(page) },
            messages);
        return std::pair { code, messages };
    };
    EXPECT_EQ(run("First.htm"), std::pair(0, std::string()));
    EXPECT_EQ(run("Second.htm"), std::pair(0, std::string()));
    WriteKeyFile(FWork.File(SellerKey), DamagedKeyPem(SellerIdentity().KeyPem));
    EXPECT_EQ(run("Third.htm"),
        std::pair(1,
            std::string("dodediz: The private key in \"" + FWork.File(SellerKey)
                + "\" makes signatures that its certificate does not verify: the key file is damaged\n")));
    EXPECT_FALSE(PageExists("Third.htm"));
    WriteKeyFile(FWork.File(SellerKey), SellerIdentity().KeyPem);
    EXPECT_EQ(run("Fourth.htm"), std::pair(0, std::string()));
    EXPECT_EQ(OpenButtonPage(ReadBytes(FWork.File("Fourth.htm")), PayPalIdentity(), SellerIdentity(), false).Error, "");
}

#ifndef _WIN32 // file modes and FIFOs: POSIX
TEST_F(DodedizTool, AKeyThatOthersMayReadGivesAWarningAndStillAPage)
{
    struct Case {
        std::filesystem::perms mode;
        bool warned;
    };
    using std::filesystem::perms;
    const Case cases[] = {
        { perms::owner_read, false },
        { perms::owner_read | perms::owner_write, false },
        { perms::owner_read | perms::group_read, true },
        { perms::owner_read | perms::others_read, true },
        { perms::owner_read | perms::owner_write | perms::group_write, true },
        { perms::owner_read | perms::others_exec, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        std::filesystem::permissions(FWork.File(SellerKey), c.mode);
        auto result = Run(TypicalVariables);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err,
            c.warned ? "dodediz: warning: \"my-prvkey.pem\" may be read by other users: chmod 600 it\n" : "");
        EXPECT_EQ(Recover().size(), 13u);
    }
}

TEST_F(DodedizTool, AFifoAtAKeyFileFailsAtOnce)
{
    for (const char* file : { SellerCert, SellerKey, PayPalCert }) {
        SCOPED_TRACE(file);
        ResetFolders();
        // mkfifo fails on a name that exists, so the regular file must be removed first.
        std::filesystem::remove(FWork.File(file));
        ASSERT_EQ(mkfifo(FWork.File(file).c_str(), 0600), 0);
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The
        // deadline is set before the run to bound that wait should the tool block.
        Deadline deadline(30);
        auto result = Run(TypicalVariables);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Err, "dodediz: Unable to open file \"" + std::string(file) + "\": not a regular file\n");
        EXPECT_FALSE(PageExists());
    }
}

TEST_F(DodedizTool, AnUnreadableKeyIsNamed)
{
    std::filesystem::permissions(FWork.Path(), std::filesystem::perms::all);
    chmod(FWork.File(SellerKey).c_str(), 0);
    auto result = Run(TypicalVariables, "Mug.htm", {}, true);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "dodediz: Unable to open file \"my-prvkey.pem\": Permission denied\n");
    EXPECT_FALSE(PageExists());
}
#endif

TEST_F(DodedizTool, WrongArgumentCountShowsUsage)
{
    // Run supplies all five arguments, so the program is started directly here with the page left
    // out. Exit code 2 tells wrong usage from the 1 of a failed run.
    auto result = RunProgram(
        { BinDir() + "/dodediz", SellerCert, SellerKey, PayPalCert, TypicalVariables }, FWork.Path().string());
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Err, "usage: dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE\n");
}

// A line of Run.bat whose characters the console's code page lacks carries
// them escaped: the tool makes the page that line stands for, under the
// name it was meant to have. An escape the window never writes makes no
// page at all.
TEST_F(DodedizTool, AnEscapedLineMakesThePageOfTheLineItStandsFor)
{
    struct Case {
        const char* name;
        std::string meant; // the product's name
        std::string escaped; // as Run.bat carries it
    };
    const std::vector<Case> cases = {
        { "Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\x8C\xB6", "{U+65E5}{U+672C}{U+8336}" },
        { "accents beside plain letters", "Caf\xC3\xA9 cr\xC3\xA8me", "Caf{U+00E9} cr{U+00E8}me" },
        { "a brace and beyond the BMP", "Tea {\xF0\x9F\x8D\xB5}", "Tea {U+007B}{U+1F375}}" },
    };
    for (const auto& c : cases) {
        ResetFolders();
        const std::string variables = "business=seller@example.com,item_name=" + c.meant + ",cert_id=ABC1";
        const TRunResult plain = Run(variables, "plain.htm");
        ASSERT_EQ(plain.ExitCode, 0) << c.name << ": " << plain.Err;
        const TRunResult escaped = RunProgram(
            { BinDir() + "/dodediz", "--escapes", SellerCert, SellerKey, PayPalCert,
                "business=seller@example.com,item_name=" + c.escaped + ",cert_id=ABC1", c.escaped + ".htm" },
            FWork.Path().string());
        EXPECT_EQ(escaped.ExitCode, 0) << c.name << ": " << escaped.Err;
        EXPECT_EQ(escaped.Err, "") << c.name;
        // Named in UTF-8, as the window's file layer names it on every system.
        const auto opened = OpenButtonPage(
            dodediz::ReadWholeFile(FWork.Path().string() + "/" + c.meant + ".htm"), PayPalIdentity(), SellerIdentity());
        EXPECT_EQ(opened.Error, "") << c.name;
        EXPECT_EQ(opened.Lines, Recover("plain.htm")) << c.name;
    }

    ResetFolders();
    const TRunResult bad = RunProgram({ BinDir() + "/dodediz", "--escapes", SellerCert, SellerKey, PayPalCert,
                                          "business=a@b.c,item_name=Mug {blue},cert_id=ABC1", "Mug {blue}.htm" },
        FWork.Path().string());
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Err, "dodediz: \"{blue},cert_\" in the line is no character's escape ({U+XXXX}): no page is made\n");
    EXPECT_FALSE(PageExists("Mug {blue}.htm"));
    EXPECT_FALSE(PageExists("Mug .htm"));
}

TEST_F(DodedizTool, AnEncryptedKeyOpensOnlyWithThePassphraseFromTheEnvironment)
{
    const std::string passphrase = "correct horse battery";
    std::string encrypted = EncryptedKeyPem(SellerIdentity().KeyPem, passphrase);
    // Confirms that the test key really is encrypted. With a plain key the first two cases would
    // make a page and say nothing about passphrases.
    ASSERT_NE(encrypted.find("ENCRYPTED PRIVATE KEY"), std::string::npos);
    WriteBytes(FWork.File(SellerKey), encrypted);

    struct Case {
        std::vector<TEnvChange> env;
        std::string message; // empty: a page is made
    };
    // The cases cover no passphrase, a wrong one and the right one. The one that makes a page
    // comes last, because the folder is not reset between them and the first two expect no page.
    const Case cases[] = {
        { {}, "\"my-prvkey.pem\" is an encrypted private key: set DODEDIZ_KEY_PASSPHRASE to its passphrase" },
        { { { "DODEDIZ_KEY_PASSPHRASE", "wrong horse battery" } },
            "\"my-prvkey.pem\" could not be decrypted with the passphrase in DODEDIZ_KEY_PASSPHRASE" },
        { { { "DODEDIZ_KEY_PASSPHRASE", passphrase } }, "" },
    };
    for (const auto& c : cases) {
        auto result = Run(TypicalVariables, "Mug.htm", c.env);
        if (c.message.empty()) {
            EXPECT_EQ(result.ExitCode, 0) << result.Err;
            EXPECT_EQ(result.Err, "");
            EXPECT_EQ(Recover().size(), 13u);
        } else {
            EXPECT_EQ(result.ExitCode, 1);
            EXPECT_EQ(result.Err, "dodediz: " + c.message + "\n");
            EXPECT_FALSE(PageExists());
        }
        // Neither passphrase nor key material ever reaches the output.
        for (const auto& line : SplitLines(SellerIdentity().KeyPem + encrypted)) {
            // Short lines are skipped because they could match by chance, and an empty one is
            // found in any text. Longer lines are the base64 rows of the key and the PEM headings.
            if (line.size() > 8) {
                EXPECT_EQ(result.Err.find(line), std::string::npos);
            }
        }
        // "horse" occurs in both the right and the wrong passphrase, so one search covers all
        // cases.
        EXPECT_EQ(result.Err.find("horse"), std::string::npos);
        EXPECT_EQ(result.Out, "");
    }
}

TEST_F(DodedizTool, CertificatesOutsideTheirValidityGiveAWarningAndStillAPage)
{
    // The two numbers set the validity relative to now: -30 to -1 has already ended, 2 to 30 has
    // yet to begin.
    TTestIdentity expiredSeller = MakeIdentity("Expired seller - TEST ONLY", -30, -1);
    TTestIdentity futurePayPal = MakeIdentity("Future PayPal - TEST ONLY", 2, 30);
    WriteBytes(FWork.File(SellerCert), expiredSeller.CertPem);
    // The certificate was replaced, so its own key must come along; the usual seller key would be
    // refused as not matching.
    WriteBytes(FWork.File(SellerKey), expiredSeller.KeyPem);
    WriteBytes(FWork.File(PayPalCert), futurePayPal.CertPem);

    auto result = Run(TypicalVariables);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    auto lines = SplitLines(result.Err);
    // There must be one warning per certificate and nothing else. The seller's comes first, as the
    // next two checks rely on that order.
    ASSERT_EQ(lines.size(), 2u) << result.Err;
    // The message goes on with a date that differs from run to run, so the comparison covers the
    // fixed beginning of the line.
    EXPECT_EQ(
        lines[0].rfind("dodediz: warning: the certificate in \"my-pubcert.pem\" has expired (valid until ", 0), 0u)
        << lines[0];
    EXPECT_EQ(
        lines[1].rfind("dodediz: warning: the certificate in \"paypal_cert_pem.txt\" is not valid yet (valid from ", 0),
        0u)
        << lines[1];

    // The signature is sound; only the dates are off, so the check skips
    // the certificate's dates and compares the signer instead.
    auto opened = OpenButtonPage(ReadBytes(FWork.File("Mug.htm")), futurePayPal, expiredSeller, false);
    // Besides a sound signature this needs futurePayPal's key to open the envelope, so the tool
    // did encrypt to the certificate it had warned about.
    ASSERT_EQ(opened.Error, "");
    EXPECT_EQ(opened.SignerPem, expiredSeller.CertPem);
    EXPECT_EQ(opened.Lines.size(), 13u);
}

TEST_F(DodedizTool, ReadsDerFilesToo)
{
    for (auto [file, kind] : { std::pair { SellerCert, "x509" }, std::pair { PayPalCert, "x509" } }) {
        auto converted
            = RunProgram({ "openssl", kind, "-in", file, "-outform", "DER", "-out", "der.tmp" }, FWork.Path().string());
        ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
        std::filesystem::rename(FWork.Path() / "der.tmp", FWork.Path() / file);
    }
    auto key = RunProgram(
        { "openssl", "pkey", "-in", SellerKey, "-outform", "DER", "-out", "der.tmp" }, FWork.Path().string());
    ASSERT_EQ(key.ExitCode, 0) << key.Err;
    std::filesystem::rename(FWork.Path() / "der.tmp", FWork.Path() / SellerKey);

    auto result = Run(TypicalVariables);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(Recover().size(), 13u);
}

#ifndef _WIN32 // runs in a child process and as another user: POSIX
namespace {

// The tool's run inside this process, as the batch interpreter makes it: in
// a child that works in `dir` (as the unprivileged user when asked), its
// messages brought back through a pipe.
TRunResult RunInProcess(const std::vector<std::string>& args, const std::string& dir, bool unprivileged)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    auto body = [&] {
        close(fds[0]);
        if (chdir(dir.c_str()) != 0)
            return 100;
        unsetenv("DODEDIZ_SANDBOX");
        unsetenv("DODEDIZ_KEY_PASSPHRASE");
        dodediz::encrypt::TButtonTool tool;
        std::string messages;
        int code = tool.Run(args, messages);
        if (write(fds[1], messages.data(), messages.size()) != static_cast<ssize_t>(messages.size()))
            return 101;
        return code;
    };
    int status = unprivileged ? RunUnprivileged(body) : RunInChild(body);
    close(fds[1]);
    TRunResult result;
    result.ExitCode = status;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        result.Err.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    return result;
}

// Every regular file of the folder and below with its bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && !entry.is_symlink())
            files[std::filesystem::relative(entry.path(), dir).string()] = ReadBytes(entry.path().string());
    }
    return files;
}

} // namespace

// A line that fails, or whose page is one of its own files, leaves every
// file it could not have replaced as it was: read-only pages, pages in
// read-only folders, and the key and certificates under any name. The
// program and the run inside the interpreter behave alike.
TEST_F(DodedizTool, NeverRemovesOrReplacesAFileItShouldNotTouch)
{
    const std::string noBusiness = "cmd=_xclick,item_name=Mug,cert_id=X1";
    const std::string folderName = FWork.Path().filename().string();
    using Case = TFailingLine;
    auto keep = [](const char* file, mode_t mode) {
        return [file, mode](TempDir& dir) {
            WriteBytes(dir.File(file), "keep");
            chmod(dir.File(file).c_str(), mode);
        };
    };
    const std::string refused = "\": no page is made and the file is kept";
    const std::vector<Case> cases = {
        { "a read-only page", keep("Keep.htm", 0444), TypicalVariables, "Keep.htm",
            "Unable to create file \"Keep.htm\": Permission denied", {} },
        { "a read-only page and a line failing before it", keep("Keep.htm", 0444), noBusiness, "Keep.htm",
            "Variable \"business\" is missing or empty", {} },
        { "a writable page and a line failing before it", keep("Keep.htm", 0644), noBusiness, "Keep.htm",
            "Variable \"business\" is missing or empty", { "Keep.htm" } },
        { "a page in a read-only folder",
            [](TempDir& dir) {
                std::filesystem::create_directory(dir.Path() / "shut");
                WriteBytes(dir.File("shut/Keep.htm"), "keep");
                chmod(dir.File("shut").c_str(), 0555);
            },
            noBusiness, "shut/Keep.htm", "Variable \"business\" is missing or empty", {} },
        { "the key, read-only, as the page", [](TempDir& dir) { chmod(dir.File(SellerKey).c_str(), 0400); },
            TypicalVariables, SellerKey, "The page \"my-prvkey.pem\" is the input file \"my-prvkey.pem" + refused, {} },
        { "the key as the page of a line that fails anyway", nullptr, noBusiness, SellerKey,
            "The page \"my-prvkey.pem\" is the input file \"my-prvkey.pem" + refused, {} },
        { "the key through a link", [](TempDir& dir) { symlink(SellerKey, dir.File("kl.htm").c_str()); },
            TypicalVariables, "kl.htm", "The page \"kl.htm\" is the input file \"my-prvkey.pem" + refused, {} },
        { "the key through ./", nullptr, TypicalVariables, "./my-prvkey.pem",
            "The page \"./my-prvkey.pem\" is the input file \"my-prvkey.pem" + refused, {} },
        { "the key through ..", nullptr, noBusiness, "../" + folderName + "/my-prvkey.pem",
            "The page \"../" + folderName + "/my-prvkey.pem\" is the input file \"my-prvkey.pem" + refused, {} },
        { "a hard link to the seller's certificate",
            [](TempDir& dir) { link(dir.File(SellerCert).c_str(), dir.File("Cert.htm").c_str()); }, TypicalVariables,
            "Cert.htm", "The page \"Cert.htm\" is the input file \"my-pubcert.pem" + refused, {} },
        { "PayPal's certificate as the page", nullptr, TypicalVariables, PayPalCert,
            "The page \"paypal_cert_pem.txt\" is the input file \"paypal_cert_pem.txt" + refused, {} },
    };
    const bool root = geteuid() == 0;
    for (bool inProcess : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inProcess ? ", in process" : ", as a program"));
            ResetFolders();
            if (c.prepare)
                c.prepare(FWork);
            // The seller owns the folder and its files, as on a real machine.
            if (root) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(FWork.Path()))
                    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
                ASSERT_EQ(chown(FWork.Path().c_str(), 65534, 65534), 0);
            }
            auto before = FilesIn(FWork.Path());
            std::vector<std::string> args { "dodediz", SellerCert, SellerKey, PayPalCert, c.variables, c.page };
            auto result
                = inProcess ? RunInProcess(args, FWork.Path().string(), true) : Run(c.variables, c.page, {}, true);
            EXPECT_EQ(result.ExitCode, 1);
            EXPECT_EQ(result.Err, "dodediz: " + c.message + "\n");
            for (const auto& file : c.gone)
                before.erase(file);
            const auto after = FilesIn(FWork.Path());
            for (const auto& [file, bytes] : before)
                EXPECT_TRUE(after.count(file) && after.at(file) == bytes) << file << " changed or went";
            for (const auto& [file, bytes] : after)
                EXPECT_TRUE(before.count(file)) << file << " is still there or new";
            chmod(FWork.File("shut").c_str(), 0755);
        }
    }
}
#endif

// Names with control bytes reach the messages as \xHH, one line each.
TEST_F(DodedizTool, ControlBytesOfNamesArePrintedAsHex)
{
#ifdef _WIN32
    const std::string missing = "Invalid argument"; // control characters are no part of a Windows name
#else
    const std::string missing = "No such file or directory";
#endif
    std::vector<std::string> args { "dodediz", "cert\x1b[2J.pem", SellerKey, PayPalCert, TypicalVariables, "Mug.htm" };
    const std::string message
        = "dodediz: Unable to open file \"cert\\x1B[2J.pem\"" + KeyFolderNote() + ": " + missing + "\n";
    // Bytes above ASCII (UTF-8 here) stand for themselves.
    EXPECT_EQ(Run(TypicalVariables, "no\nfolder\x7f caf\xc3\xa9\x1f/Mug.htm").Err,
        "dodediz: Unable to create file \"no\\x0Afolder\\x7F caf\xc3\xa9\\x1F/Mug.htm\": " + missing + "\n");
    auto asProgram
        = RunProgram({ BinDir() + "/dodediz", args[1], args[2], args[3], args[4], args[5] }, FWork.Path().string());
    EXPECT_EQ(asProgram.Err, message);
#ifndef _WIN32
    EXPECT_EQ(RunInProcess(args, FWork.Path().string(), false).Err, message);
#endif
}

#ifndef _WIN32 // files rewritten in place, memory peaks, non-blocking pipes: POSIX
namespace {

// Looks at `holds` a millisecond apart until it is true; false when it is
// still not true after `bound`.
bool BecomesTrue(const std::function<bool()>& holds, std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        poll(nullptr, 0, 1);
    }
    return true;
}

// The change time of the file, in nanoseconds.
std::int64_t ChangeTime(const std::string& file)
{
    struct stat st { };
    if (stat(file.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + file);
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// Whether every thread of the process sleeps, or the process has ended and
// waits to be waited for.
bool SleepsOrEnded(pid_t pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = ReadBytes((task.path() / "stat").string());
        // The state follows the program's name, which is in parentheses.
        const std::size_t name = stat.rfind(')');
        if (name == std::string::npos || name + 2 >= stat.size())
            return false;
        if (stat[name + 2] != 'S' && stat[name + 2] != 'Z')
            return false;
        any = true;
    }
    return any && !error;
}

// How many bytes wait in the pipe behind the descriptor.
int Buffered(int fd)
{
    int bytes = -1;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

} // namespace

// The interpreter keeps one tool for the whole batch: a key and certificate
// copied over the old ones between two lines, in place, at the same size
// and with their old dates put back, are still read again.
TEST_F(DodedizTool, AKeyRewrittenWithItsOldDatesIsReadAgain)
{
    // Both identities' files padded to one size, so the size cannot tell.
    auto padded = [](std::string pem, std::size_t size) {
        EXPECT_LE(pem.size(), size);
        pem.resize(size, '\n');
        return pem;
    };
    auto rewrite = [](const std::string& file, const std::string& bytes) {
        struct stat old { };
        ASSERT_EQ(stat(file.c_str(), &old), 0);
        int fd = open(file.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        const struct timespec times[2] = { old.st_atim, old.st_mtim };
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat now { };
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        ASSERT_EQ(now.st_ino, old.st_ino);
        ASSERT_EQ(now.st_size, old.st_size);
        ASSERT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    };
    const TTestIdentity second = MakeIdentity("Second seller - TEST ONLY");
    WriteKeyFile(FWork.File(SellerKey), padded(SellerIdentity().KeyPem, 4096));
    WriteBytes(FWork.File(SellerCert), padded(SellerIdentity().CertPem, 2048));

    dodediz::encrypt::TButtonTool tool;
    auto run = [&](const std::string& page) {
        std::string messages;
        int code = tool.Run({ "dodediz", FWork.File(SellerCert), FWork.File(SellerKey), FWork.File(PayPalCert),
                                TypicalVariables, FWork.File(page) },
            messages);
        EXPECT_EQ(code, 0) << messages;
        EXPECT_EQ(messages, "");
        return OpenButtonPage(ReadBytes(FWork.File(page)), PayPalIdentity(), SellerIdentity(), false);
    };
    EXPECT_EQ(run("First.htm").SignerPem, SellerIdentity().CertPem);

    // The change time moves in clock ticks: a rewrite within the tick of
    // the files' last change would leave nothing to tell. Wait until a
    // change of another file gets a later time.
    const std::int64_t changed = std::max(ChangeTime(FWork.File(SellerKey)), ChangeTime(FWork.File(SellerCert)));
    const std::string tick = FPeer.File("tick");
    WriteBytes(tick, "");
    ASSERT_TRUE(BecomesTrue(
        [&] { return chmod(tick.c_str(), 0644) == 0 && ChangeTime(tick) > changed; }, std::chrono::seconds(10)))
        << "the change time did not move";
    rewrite(FWork.File(SellerKey), padded(second.KeyPem, 4096));
    rewrite(FWork.File(SellerCert), padded(second.CertPem, 2048));
    ASSERT_GT(ChangeTime(FWork.File(SellerKey)), changed);
    ASSERT_GT(ChangeTime(FWork.File(SellerCert)), changed);
    auto opened = run("Second.htm");
    EXPECT_EQ(opened.Error, "");
    EXPECT_EQ(opened.SignerPem, second.CertPem);
    EXPECT_EQ(opened.Lines.size(), 13u);
}

// A line with one value of megabytes, as the interpreter runs it: the tool
// needs a few times the value beside the value itself, not one copy per
// step of making the page.
TEST_F(DodedizTool, AHugeItemNameCostsAFewTimesItsSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed memory aside: the peak says nothing here.
    GTEST_SKIP() << "memory is measured in the build without sanitizers";
#endif
    constexpr std::size_t Size = 48u << 20;
    const std::string figure = FPeer.File("figure");
    int status = RunInChild([&] {
        std::vector<std::string> args { "dodediz", FWork.File(SellerCert), FWork.File(SellerKey),
            FWork.File(PayPalCert), TypicalVariables, FWork.File("Big.htm") };
        std::string& variables = args[4];
        variables.insert(variables.find(",item_number="), std::string(Size, 'x'));
        rusage before {};
        getrusage(RUSAGE_SELF, &before);
        dodediz::encrypt::TButtonTool tool;
        std::string messages;
        if (tool.Run(args, messages) != 0)
            return 2;
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        WriteBytes(figure, std::to_string(after.ru_maxrss - before.ru_maxrss));
        return 0;
    });
    ASSERT_EQ(status, 0);
    const double times = std::stod(ReadBytes(figure)) * 1024 / Size;
    EXPECT_LT(times, 4.5) << "times the value's size added at the peak";
    EXPECT_GT(std::filesystem::file_size(FWork.Path() / "Big.htm"), 2 * Size);
}

// An error output that is non-blocking and full when the tool writes (a
// pipe to a reader that is busy) still gets the whole line once the reader
// catches up.
TEST_F(DodedizTool, AFullNonBlockingErrorOutputStillGetsTheWholeLine)
{
    Deadline deadline(60);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    // Filled to the brim, so the tool's first write finds no room at all.
    const std::string chunk(4096, 'f');
    std::size_t filled = 0;
    for (std::size_t size : { chunk.size(), std::size_t { 1 } }) {
        for (ssize_t n; (n = write(fds[1], chunk.data(), size)) > 0;)
            filled += static_cast<std::size_t>(n);
        ASSERT_EQ(errno, EAGAIN);
    }
    const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_EQ(Buffered(fds[0]), capacity);

    const std::string program = BinDir() + "/dodediz";
    const std::string variables = "cmd=_xclick,item_name=Mug,cert_id=X1";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(FWork.Path().c_str()) != 0 || dup2(fds[1], STDERR_FILENO) < 0)
            _exit(100);
        const char* argv[]
            = { program.c_str(), SellerCert, SellerKey, PayPalCert, variables.c_str(), "Mug.htm", nullptr };
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(101);
    }
    close(fds[1]);
    // Nothing is read until the tool has met the full pipe: it then sleeps
    // until there is room (or, giving up, ends).
    EXPECT_TRUE(BecomesTrue([&] { return SleepsOrEnded(pid); }, std::chrono::seconds(30)))
        << "the tool neither waits nor ends";
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    ASSERT_GE(got.size(), filled);
    EXPECT_EQ(got.substr(filled), "dodediz: Variable \"business\" is missing or empty\n");
}
#endif

TEST_F(DodedizTool, APageCarriesThePaymentLinkThatSellsExactlyItsLine)
{
    const std::string header = "product_id,name,amount,currency,resource_id,payment_link,status\r\n";
    const std::string link = "https://www.paypal.com/ncp/payment/PLB7Q2";
    const std::string matching = header + "M-1,Mug,8.50,EUR,PLB-7Q2," + link + ",ACTIVE\r\n";
    const std::string stale = header + "M-1,Mug,9.00,EUR,PLB-7Q2," + link + ",ACTIVE\r\n";
    const std::string linkButton = "<p><a class=\"paypal-link\" href=\"" + link + "\"";

    // No links file: the page as it always was.
    TRunResult plain = Run(TypicalVariables);
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_EQ(ReadBytes(FWork.File("Mug.htm")).find("paypal-link"), std::string::npos);
    const std::vector<std::string> variables = Recover();

    // A row that sells what the line sells: the link above the button,
    // which signs the same variables.
    WriteBytes(FWork.File("payment-links.csv"), matching);
    TRunResult both = Run(TypicalVariables);
    ASSERT_EQ(both.ExitCode, 0) << both.Err;
    EXPECT_EQ(both.Err, "");
    std::string page = ReadBytes(FWork.File("Mug.htm"));
    ASSERT_NE(page.find(linkButton), std::string::npos) << page;
    EXPECT_LT(page.find(linkButton), page.find("<form method=\"post\""));
    EXPECT_NE(page.find(">Pay with PayPal</a>"), std::string::npos);
    EXPECT_EQ(page.find('\''), std::string::npos);
    EXPECT_EQ(Recover(), variables);

    // A row of another price is not used.
    WriteBytes(FWork.File("payment-links.csv"), stale);
    TRunResult staleRun = Run(TypicalVariables);
    ASSERT_EQ(staleRun.ExitCode, 0) << staleRun.Err;
    EXPECT_EQ(ReadBytes(FWork.File("Mug.htm")).find("paypal-link"), std::string::npos);

    // A damaged file: said once on the line, and the page has no link.
    WriteBytes(FWork.File("payment-links.csv"), "product_id,name\r\n");
    TRunResult damaged = Run(TypicalVariables);
    ASSERT_EQ(damaged.ExitCode, 0) << damaged.Err;
    EXPECT_EQ(damaged.Err,
        "dodediz: warning: payment-links.csv:1: the header does not name all of product_id, name, amount, currency, "
        "resource_id, payment_link and status: the page carries no Pay with PayPal link\n");

    // The link alone: no key file is read, and a product without its link
    // fails its line and leaves no page.
    for (const char* name : { SellerCert, SellerKey, PayPalCert })
        std::filesystem::remove(FWork.File(name));
    WriteBytes(FWork.File("payment-links.csv"), matching);
    TRunResult alone = Run(TypicalVariables, "Mug.htm", { { "DODEDIZ_PAGES", "links" } });
    ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
    page = ReadBytes(FWork.File("Mug.htm"));
    EXPECT_NE(page.find(linkButton), std::string::npos) << page;
    EXPECT_EQ(page.find("<form"), std::string::npos);
    WriteBytes(FWork.File("payment-links.csv"), stale);
    TRunResult missing = Run(TypicalVariables, "Mug.htm", { { "DODEDIZ_PAGES", "links" } });
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Err,
        "dodediz: No Payment Link in payment-links.csv sells \"Mug\" (M-1, 8.5 EUR) as this line does: run "
        "dodediz-job links\n");
    EXPECT_FALSE(PageExists());

    // The links file is never a page.
    TRunResult overwrite = Run(TypicalVariables, "payment-links.csv", { { "DODEDIZ_PAGES", "links" } });
    EXPECT_EQ(overwrite.ExitCode, 1);
    EXPECT_EQ(ReadBytes(FWork.File("payment-links.csv")), stale);
}
