// The whole chain in a demo folder: the sample job loaded through the job
// file, the window's generation run, the batch interpreter, the real
// encryption tool, and the pages opened as PayPal would open them.

#include "EncryptTestSupport.h"
#include "FakeRunWindow.h"
#include "TestSupport.h"

#include "generate/IRunWindow.h"
#include "generate/PaymentCommandLine.h"
#include "generate/RunToEnd.h"
#include "generate/TGenerationRun.h"
#include "job/AmountText.h"
#include "job/TProject.h"
#include "platform/TInterpreterStarter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <poll.h>
#include <sys/stat.h>

using namespace dodediz;
using namespace dodediz::test;
namespace fs = std::filesystem;

namespace {

// A value as it reaches the signed data: quotes and line breaks became
// blanks on the batch line, and blanks around it are trimmed.
std::string SignedValue(std::string value)
{
    for (char& c : value) {
        if (c == '"' || c == '\r' || c == '\n')
            c = ' ';
    }
    auto first = value.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

bool HasNonAscii(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

TEST(GenerationChain, DemoFolderSampleJobGivesPagesThatPayPalCanOpen)
{
    TempDir dir;
    std::string demo = dir.File("demo");
    auto made = RunProgram({ std::string(DODEDIZ_SOURCE_DIR) + "/scripts/make-demo.sh", demo }, dir.Path().string());
    ASSERT_EQ(made.ExitCode, 0) << made.Err;

    // The demo's certificates say what they are, and its keys are private.
    for (const char* cert : { "my-pubcert.pem", "paypal_cert_pem.txt" }) {
        auto subject = RunProgram({ "openssl", "x509", "-noout", "-subject", "-in", cert }, demo);
        EXPECT_NE(subject.Out.find("TEST ONLY"), std::string::npos) << subject.Out;
    }
    for (const char* key : { "my-prvkey.pem", "test-only/paypal_prvkey.pem" }) {
        struct stat info { };
        ASSERT_EQ(stat((demo + "/" + key).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 077, 0u) << key;
    }

    // The sample job is exactly what the program itself writes for it.
    TProject job;
    FakeJobWindow window;
    job.LoadFromFile(demo + "/sample.vjb", window);
    ASSERT_EQ(job.ProductCount(), 3);
    EXPECT_EQ(job.GetCertId(), "TESTONLYCERTID");
    TProject copy;
    for (int i = 0; i < job.ProductCount(); ++i) {
        const auto& p = job.GetProduct(i);
        copy.AddProduct(std::make_unique<TProduct>(p.GetName(), p.GetId(), p.GetAmount()));
    }
    ASSERT_TRUE(copy.SaveToFile(dir.File("saved.vjb"), window));
    EXPECT_EQ(ReadBytes(dir.File("saved.vjb")), ReadBytes(demo + "/sample.vjb"));

    // Names a seller may type, beside the sample's own.
    for (const char* name :
        { "Bob's mug", "<script>alert(1)</script>", "Say \"hi\"", "Tools/parts: set", "$(touch pwned)" })
        job.AddProduct(std::make_unique<TProduct>(name, "X-1", 2.5));

    CurrentDir here(demo);
    FakeRunWindow runWindow(job);
    TInterpreterStarter starter(BinDir() + "/dodediz-bat");
    TGenerationRun run(job, runWindow, starter);
    RunToEnd(run);
    EXPECT_EQ(runWindow.Messages, std::vector<std::string> { "All Done !" });
    EXPECT_FALSE(fs::exists("pwned"));

    TTestIdentity payPal { ReadBytes("test-only/paypal_prvkey.pem"), ReadBytes("paypal_cert_pem.txt") };
    TTestIdentity seller { "", ReadBytes("my-pubcert.pem") };
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& product = job.GetProduct(i);
        SCOPED_TRACE(product.GetName());
        std::string page = ReadBytes(PageFileName(product));
        EXPECT_EQ(page.find('\''), std::string::npos);
        EXPECT_EQ(page.find("<script>"), std::string::npos);
        auto opened = OpenButtonPage(page, payPal, seller);
        ASSERT_EQ(opened.Error, "");
        EXPECT_EQ(opened.SignerPem, seller.CertPem);
        std::vector<std::string> expected { "cmd=_xclick", "business=seller-test-only@example.com",
            "item_name=" + SignedValue(product.GetName()), "item_number=" + product.GetId(),
            "amount=" + AmountToText(product.GetAmount()), "currency_code=USD", "lc=US", "cert_id=TESTONLYCERTID",
            "no_shipping=0", "no_note=1", "return=https://example.com/thanks",
            "cancel_return=https://example.com/cancel", "bn=PP-BuyNowBF" };
        if (HasNonAscii(product.GetName()))
            expected.push_back("charset=utf-8");
        EXPECT_EQ(opened.Lines, expected);
    }
}

// A hand-edited job file whose names hold NUL bytes: the pages are made
// under names with blanks there, and no other file of the folder changes,
// least of all the key the name would otherwise be cut to.
TEST(GenerationChain, NulBytesInJobNamesChangeNoOtherFile)
{
    TempDir dir;
    std::string demo = dir.File("demo");
    auto made = RunProgram({ std::string(DODEDIZ_SOURCE_DIR) + "/scripts/make-demo.sh", demo }, dir.Path().string());
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    CurrentDir here(demo);
    WriteBytes("notes.txt", "the seller's notes");
    using namespace std::string_literals;
    WriteBytes("nul.vjb",
        "[Project Info]\r\nTotalItems=1\r\nPayPalUsername=seller@example.com\r\ncert_id=C\r\n\r\n"
        "[Product 0]\r\nName=my-prvkey.pem\0 (note)\r\nId=1\r\nAmount=2\r\n\r\n"
        "[Product 1]\r\nName=notes.txt\0x\r\nId=2\r\nAmount=3\r\n"s);

    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        if (entry.is_regular_file())
            before[entry.path().string()] = ReadBytes(entry.path().string());

    TProject job;
    FakeJobWindow window;
    job.LoadFromFile("nul.vjb", window);
    ASSERT_EQ(job.ProductCount(), 2);
    ASSERT_EQ(job.GetProduct(0).GetName(), "my-prvkey.pem\0 (note)"s);
    FakeRunWindow runWindow(job);
    TInterpreterStarter starter(BinDir() + "/dodediz-bat");
    TGenerationRun run(job, runWindow, starter);
    RunToEnd(run);
    EXPECT_EQ(runWindow.Messages, std::vector<std::string> { "All Done !" });

    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadBytes(name), bytes) << name;
    TTestIdentity payPal { ReadBytes("test-only/paypal_prvkey.pem"), ReadBytes("paypal_cert_pem.txt") };
    TTestIdentity seller { "", ReadBytes("my-pubcert.pem") };
    for (const char* page : { "my-prvkey.pem  (note).htm", "notes.txt x.htm" })
        EXPECT_EQ(OpenButtonPage(ReadBytes(page), payPal, seller).Error, "") << page;
}

namespace {

// A demo folder with the sample job's settings and `names` as products.
struct TDemoRun {
    TempDir Dir;
    std::string Demo = Dir.File("demo");
    TProject Job;

    explicit TDemoRun(const std::vector<std::string>& names)
    {
        auto made
            = RunProgram({ std::string(DODEDIZ_SOURCE_DIR) + "/scripts/make-demo.sh", Demo }, Dir.Path().string());
        EXPECT_EQ(made.ExitCode, 0) << made.Err;
        FakeJobWindow window;
        Job.LoadFromFile(Demo + "/sample.vjb", window);
        Job.ClearProducts();
        for (const auto& name : names)
            Job.AddProduct(std::make_unique<TProduct>(name, "ID", 3));
    }

    // The whole run through the real interpreter and tool; the error that
    // ended it, or "<no error>".
    std::string Generate(FakeRunWindow& window)
    {
        CurrentDir here(Demo);
        TInterpreterStarter starter(BinDir() + "/dodediz-bat");
        TGenerationRun run(Job, window, starter);
        return ErrorOf([&] { RunToEnd(run); });
    }
};

} // namespace

// What the tool said reaches the seller: after the error for a page it could
// not make, or after "All Done !" when it only warned; Run.log keeps it all.
TEST(GenerationChain, TheToolsLinesFollowTheMessages)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& demo)> prepare;
        std::string error;
        std::vector<std::string> messages;
    };
    const std::string mismatch = "dodediz: The private key in \"my-prvkey.pem\" does not match the certificate in "
                                 "\"my-pubcert.pem\"";
    const Case cases[] = {
        { "a key of another certificate",
            [](const std::string& demo) { WriteBytes(demo + "/my-prvkey.pem", MakeIdentity("Other").KeyPem); },
            "Unable to open file \"Mug.htm\".\r\r" + mismatch, {} },
        { "an expired certificate",
            [](const std::string& demo) {
                TTestIdentity expired = MakeIdentity("Expired shop", -30, -1);
                WriteBytes(demo + "/my-prvkey.pem", expired.KeyPem);
                WriteBytes(demo + "/my-pubcert.pem", expired.CertPem);
            },
            "<no error>", { "expired" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDemoRun run({ "Mug", "Cap" });
        c.prepare(run.Demo);
        chmod((run.Demo + "/my-prvkey.pem").c_str(), 0600);
        FakeRunWindow window(run.Job);
        EXPECT_EQ(run.Generate(window), c.error);
        const std::string log = ReadBytes(run.Demo + "/Run.log");
        if (c.messages.empty()) {
            EXPECT_TRUE(window.Messages.empty());
            EXPECT_EQ(log, mismatch + "\n" + mismatch + "\n") << "the whole output, in Run.log";
        } else {
            ASSERT_EQ(window.Messages.size(), 1u);
            const std::string warning = SplitLines(log).at(0);
            EXPECT_NE(warning.find("has expired"), std::string::npos) << warning;
            EXPECT_EQ(window.Messages[0], "All Done !\r\r" + warning + " (2 times)");
            EXPECT_EQ(log, warning + "\n" + warning + "\n");
        }
    }
}

// A long run tells how far it has come: counts that only grow, ending at the
// number of pages.
TEST(GenerationChain, ProgressOnlyGrowsAndEndsAtTheTotal)
{
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i)
        names.push_back("Product " + std::to_string(i));
    TDemoRun run(names);
    FakeRunWindow window(run.Job);
    EXPECT_EQ(run.Generate(window), "<no error>");
    ASSERT_GE(window.Progress.size(), 2u);
    EXPECT_EQ(window.Progress.front(), 2000) << "the total comes first";
    const std::vector<int> counts(window.Progress.begin() + 1, window.Progress.end());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 2000);
    EXPECT_EQ(window.Messages, std::vector<std::string> { "All Done !" });
}
