// Our tool's lines made inside the batch interpreter, several at once,
// against the same lines run by the tool as a program one after the other:
// the same pages, the same error lines in the same order, the same exit
// code.

#include "EncryptTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <sys/stat.h>

using namespace dodediz::test;
namespace fs = std::filesystem;

namespace {

std::string Variables(const std::string& itemName)
{
    return "cmd=_xclick,business=seller@example.com,item_name=" + itemName
        + ",amount=2.5,cert_id=ABCDEFGH12345,return= https://example.com/thanks,bn=PP-BuyNowBF";
}

std::string ToolLine(const std::string& key, const std::string& itemName, const std::string& page,
    const std::string& cert = "my-pubcert.pem")
{
    return "Dodediz.exe " + cert + " " + key + " paypal_cert_pem.txt \"" + Variables(itemName) + "\" \"" + page
        + "\"\r\n\r\n";
}

// A working folder with the seller's files, a key of someone else, the
// same good key readable by others, and a program that puts a key file
// in place of the seller's key, as a line of another program might.
void PrepareFolder(const fs::path& dir)
{
    WriteBytes((dir / "my-pubcert.pem").string(), SellerIdentity().CertPem);
    WriteKeyFile((dir / "my-prvkey.pem").string(), SellerIdentity().KeyPem);
    WriteKeyFile((dir / "good-key.pem").string(), SellerIdentity().KeyPem);
    WriteBytes((dir / "open-key.pem").string(), SellerIdentity().KeyPem);
    fs::permissions(dir / "open-key.pem", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteKeyFile((dir / "other-key.pem").string(), MakeIdentity("Someone else - TEST ONLY").KeyPem);
    WriteBytes((dir / "paypal_cert_pem.txt").string(), PayPalIdentity().CertPem);
    WriteBytes((dir / "Stale.htm").string(), "page of an earlier run");
    WriteBytes((dir / "Use.exe").string(), "#!/bin/sh\nexec /bin/cp \"$1\" my-prvkey.pem\n");
    fs::permissions(dir / "Use.exe", fs::perms::owner_all);
}

// A page without its encrypted value, which differs at every run.
std::string PageFrame(const std::string& page)
{
    const std::string open = "name=\"encrypted\" value=\"";
    auto start = page.find(open);
    auto end = start == std::string::npos ? start : page.find('"', start + open.size());
    return end == std::string::npos ? page : page.substr(0, start) + page.substr(end);
}

std::map<std::string, std::string> Pages(const fs::path& dir)
{
    std::map<std::string, std::string> pages;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".htm")
            pages[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return pages;
}

} // namespace

TEST(InProcessBatch, GivesWhatTheToolAsAProgramGivesLineByLine)
{
    // Good lines around lines that fail, pages named twice, and lines of
    // another program that change the key between the tool's lines.
    std::string batch;
    for (int i = 0; i < 12; ++i)
        batch += ToolLine("my-prvkey.pem", "Item " + std::to_string(i), "Item " + std::to_string(i) + ".htm");
    batch += ToolLine("missing-key.pem", "Lost", "Lost.htm");
    batch += ToolLine("other-key.pem", "Wrong", "Wrong.htm");
    batch += ToolLine("my-prvkey.pem", "Cup, first", "Cup.htm");
    batch += ToolLine("open-key.pem", "Open", "Open.htm");
    batch += ToolLine("my-prvkey.pem", "Cup, second", "Cup.htm");
    batch += ToolLine("my-prvkey.pem", "Cup, upper", "CUP.htm");
    batch += ToolLine("my-prvkey.pem", "Stale", "Stale.htm", "missing-cert.pem");
    batch += "Dodediz.exe too few\r\n\r\n";
    batch += "Use.exe other-key.pem\r\n\r\n";
    batch += ToolLine("my-prvkey.pem", "After the swap", "Swapped.htm");
    batch += "Use.exe good-key.pem\r\n\r\n";
    for (int i = 12; i < 20; ++i)
        batch += ToolLine("my-prvkey.pem", "Item " + std::to_string(i), "Item " + std::to_string(i) + ".htm");
    batch += ToolLine("other-key.pem", "Last", "Last.htm");

    // In process: the interpreter of the build, our tool beside it. As a
    // program: a copy of the interpreter alone, which finds the tool in PATH.
    TempDir inProcess, asProgram, solo;
    fs::copy_file(BinDir() + "/dodediz-bat", solo.Path() / "dodediz-bat");
    struct Run {
        const char* how;
        const TempDir& dir;
        std::string interpreter;
        std::string jobs;
        TRunResult result;
    };
    Run runs[] = { { "in process", inProcess, BinDir() + "/dodediz-bat", "3", {} },
        { "as a program", asProgram, (solo.Path() / "dodediz-bat").string(), "1", {} } };
    for (auto& run : runs) {
        PrepareFolder(run.dir.Path());
        WriteBytes(run.dir.File("Run.bat"), batch);
        run.result = RunProgram({ run.interpreter, "Run.bat" }, run.dir.Path().string(),
            { { "PATH", BinDir() + ":/usr/bin:/bin" }, { "DODEDIZ_JOBS", run.jobs },
                { "DODEDIZ_KEY_PASSPHRASE", std::nullopt }, { "DODEDIZ_SANDBOX", std::nullopt } });
    }
    const TRunResult& ours = runs[0].result;
    const TRunResult& theirs = runs[1].result;
    EXPECT_EQ(ours.ExitCode, 1);
    EXPECT_EQ(ours.ExitCode, theirs.ExitCode);
    EXPECT_EQ(ours.Out, theirs.Out);
    EXPECT_EQ(ours.Err, theirs.Err);
    const std::string mismatch
        = "dodediz: The private key in \"my-prvkey.pem\" does not match the certificate in \"my-pubcert.pem\"\n";
    EXPECT_EQ(ours.Err,
        "dodediz: Unable to open file \"missing-key.pem\": No such file or directory\n"
        "dodediz: The private key in \"other-key.pem\" does not match the certificate in \"my-pubcert.pem\"\n"
        "dodediz: warning: \"open-key.pem\" may be read by other users: chmod 600 it\n"
        "dodediz: Unable to open file \"missing-cert.pem\": No such file or directory\n"
        "usage: dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE\n"
            + mismatch
            + "dodediz: The private key in \"other-key.pem\" does not match the certificate in \"my-pubcert.pem\"\n");

    auto ourPages = Pages(inProcess.Path());
    auto theirPages = Pages(asProgram.Path());
    ASSERT_EQ(ourPages.size(), theirPages.size());
    EXPECT_EQ(ourPages.size(), 20u + 3u); // the items, Cup (twice), CUP and Open
    for (const auto& [name, page] : ourPages) {
        SCOPED_TRACE(name);
        ASSERT_EQ(theirPages.count(name), 1u);
        EXPECT_EQ(PageFrame(page), PageFrame(theirPages[name]));
        auto opened = OpenButtonPage(page, PayPalIdentity(), SellerIdentity());
        auto openedTheirs = OpenButtonPage(theirPages[name], PayPalIdentity(), SellerIdentity());
        ASSERT_EQ(opened.Error, "");
        EXPECT_EQ(opened.Lines, openedTheirs.Lines);
        EXPECT_EQ(opened.SignerPem, SellerIdentity().CertPem);
    }
    // The later of two lines naming one page wins.
    EXPECT_NE(ourPages["Cup.htm"].find("Cup, second"), std::string::npos);
}

TEST(InProcessBatch, AFifoAtAKeyFileFailsAtOnce)
{
    TempDir work;
    PrepareFolder(work.Path());
    fs::remove(work.Path() / "my-prvkey.pem");
    ASSERT_EQ(mkfifo(work.File("my-prvkey.pem").c_str(), 0600), 0);
    WriteBytes(
        work.File("Run.bat"), ToolLine("my-prvkey.pem", "One", "One.htm") + ToolLine("good-key.pem", "Two", "Two.htm"));
    Deadline deadline(60);
    auto result = RunProgram(
        { BinDir() + "/dodediz-bat", "Run.bat" }, work.Path().string(), { { "DODEDIZ_KEY_PASSPHRASE", std::nullopt } });
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, "dodediz: Unable to open file \"my-prvkey.pem\": not a regular file\n");
    EXPECT_FALSE(fs::exists(work.Path() / "One.htm"));
    EXPECT_TRUE(fs::exists(work.Path() / "Two.htm"));
}

TEST(InProcessBatch, AToolOfTheUsersOwnInTheWorkingFolderStillRunsAsAProgram)
{
    TempDir work, records;
    PrepareFolder(work.Path());
    // Found before ours by the lookup: it runs, whatever it is.
    WriteBytes(work.File("dodediz.EXE"),
        "#!/bin/sh\nprintf '%s\\n' \"$5\" >> '" + records.File("calls") + "'\necho 'their page' > \"$5\"\n");
    fs::permissions(work.Path() / "dodediz.EXE", fs::perms::owner_all);
    WriteBytes(work.File("Run.bat"),
        ToolLine("my-prvkey.pem", "One", "One.htm") + ToolLine("my-prvkey.pem", "Two", "Two.htm"));
    auto result
        = RunProgram({ BinDir() + "/dodediz-bat", "Run.bat" }, work.Path().string(), { { "PATH", "/usr/bin:/bin" } });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadBytes(records.File("calls")), "One.htm\nTwo.htm\n");
    EXPECT_EQ(ReadBytes(work.File("One.htm")), "their page\n");
}

TEST(InProcessBatch, TheKeysPassphraseReachesTheToolAloneAndTheRestAppsSecretNoLine)
{
    // An encrypted key: our tool's line makes its page with the passphrase
    // the interpreter holds; a program of the tool's name in the working
    // folder is taken for the tool and gets it too; no other program does,
    // and no line gets the REST app's credentials.
    const std::string passphrase = "correct horse battery";
    TempDir work, records;
    PrepareFolder(work.Path());
    WriteKeyFile(work.File("my-prvkey.pem"), EncryptedKeyPem(SellerIdentity().KeyPem, passphrase));
    struct Case {
        const char* program;
        bool getsPassphrase;
    };
    const Case cases[] = { { "Other.exe", false }, { "Dodediz.exe", true } };
    std::string batch = "\"" + BinDir() + "/dodediz\" my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt \""
        + Variables("Mug") + "\" Mug.htm\r\n\r\n";
    for (const Case& c : cases) {
        WriteBytes(work.File(c.program), "#!/bin/sh\n/usr/bin/env > '" + records.File(c.program) + "'\n");
        fs::permissions(work.Path() / c.program, fs::perms::owner_all);
        batch += std::string(c.program) + "\r\n\r\n";
    }
    WriteBytes(work.File("Run.bat"), batch);

    const TRunResult result = RunProgram({ BinDir() + "/dodediz-bat", "Run.bat" }, work.Path().string(),
        { { "PATH", "/usr/bin:/bin" }, { "DODEDIZ_KEY_PASSPHRASE", passphrase },
            { "DODEDIZ_PAYPAL_CLIENT_ID", "client-of-the-shop" }, { "DODEDIZ_PAYPAL_CLIENT_SECRET", "secret-9d41" },
            { "DODEDIZ_SANDBOX", std::nullopt } });
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    const TOpenedButton opened = OpenButtonPage(ReadBytes(work.File("Mug.htm")), PayPalIdentity(), SellerIdentity());
    EXPECT_EQ(opened.Error, "");
    EXPECT_EQ(opened.SignerPem, SellerIdentity().CertPem);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string environment = "\n" + ReadBytes(records.File(c.program));
        EXPECT_EQ(
            environment.find("\nDODEDIZ_KEY_PASSPHRASE=" + passphrase + "\n") != std::string::npos, c.getsPassphrase);
        EXPECT_EQ(environment.find("DODEDIZ_PAYPAL_CLIENT_"), std::string::npos);
        EXPECT_EQ(environment.find("secret-9d41"), std::string::npos);
        if (!c.getsPassphrase) {
            EXPECT_EQ(environment.find(passphrase), std::string::npos);
        }
    }
    EXPECT_EQ((result.Out + result.Err).find(passphrase), std::string::npos);
}
