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
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "platform/posix/TInterpreterStarter.h"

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

// A folder that keeps Payment Links: each page whose product has its link
// carries it, and the final box counts the products that have none.
TEST(GenerationChain, PagesCarryTheirPaymentLinksAndTheFinalBoxCountsTheProductsWithout)
{
    TempDir dir;
    const std::string demo = dir.File("demo");
    auto made = RunProgram({ std::string(DODEDIZ_SOURCE_DIR) + "/scripts/make-demo.sh", demo }, dir.Path().string());
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    TProject job;
    FakeJobWindow window;
    job.LoadFromFile(demo + "/sample.vjb", window);
    ASSERT_EQ(job.ProductCount(), 3);
    const TProduct& first = job.GetProduct(0);
    const TProduct& second = job.GetProduct(1);
    // The first product's row as the sync writes it, the second's of an
    // older price.
    WriteBytes(demo + "/payment-links.csv",
        PaymentLinksText({ { first.GetId(), first.GetName(), AmountToText(first.GetAmount()), "USD", "PLB-1",
                               "https://www.paypal.com/ncp/payment/ONE", "ACTIVE", "" },
            { second.GetId(), second.GetName(), AmountToText(second.GetAmount() + 1), "USD", "PLB-2",
                "https://www.paypal.com/ncp/payment/TWO", "ACTIVE", "" } }));

    CurrentDir here(demo);
    FakeRunWindow runWindow(job);
    TInterpreterStarter starter(BinDir() + "/dodediz-bat");
    TGenerationRun run(job, runWindow, starter);
    RunToEnd(run);
    EXPECT_EQ(runWindow.Messages,
        std::vector<std::string> { "All Done !\r\r2 products have no Payment Link that matches them: run dodediz-job "
                                   "links" });
    EXPECT_NE(
        ReadBytes(PageFileName(first)).find("href=\"https://www.paypal.com/ncp/payment/ONE\""), std::string::npos);
    EXPECT_EQ(ReadBytes(PageFileName(second)).find("paypal-link"), std::string::npos);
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
        "[Project "
        "Info]\r\nTotalItems=1\r\nPayPalUsername=seller@example.com\r\ncert_id=C\r\nLocation=US\r\nshipping="
        "0\r\nCurrency=USD\r\nReturnUrl=https://example.com/thanks\r\nCancelUrl=https://example.com/cancel\r\n\r\n"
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

namespace {

// What PayPal must get for the product: every value of the job and the
// product whole, in the window's thirteen variables and no others.
std::vector<std::string> SignedLines(const TProject& job, const TProduct& product)
{
    std::vector<std::string> lines;
    auto add = [&lines](const std::string& name, const std::string& value) {
        std::string signedValue = SignedValue(value);
        if (!signedValue.empty())
            lines.push_back(name + "=" + signedValue);
    };
    add("cmd", "_xclick");
    add("business", job.GetPayPalUsername());
    add("item_name", product.GetName());
    add("item_number", product.GetId());
    add("amount", AmountToText(product.GetAmount()));
    add("currency_code", job.GetCurrency());
    add("lc", job.GetLocation());
    add("cert_id", job.GetCertId());
    add("no_shipping", job.GetShipping() ? "0" : "1");
    add("no_note", "1");
    add("return", job.GetReturnUrl());
    add("cancel_return", job.GetCancelUrl());
    add("bn", "PP-BuyNowBF");
    return lines;
}

// Texts that would add or change variables if a comma followed by a name
// started a new one: plain commas, a price, a discount, and everything the
// window writes after the field, with other values.
std::vector<std::string> HostileValues(const std::string& nextVariable)
{
    const std::string fakeLine = ",item_name=Cheap,item_number=F-1,amount=0.01,currency_code=JPY,lc=JP,cert_id=FAKE,"
                                 "no_shipping=1,no_note=1,return= https://evil.example/r,"
                                 "cancel_return=https://evil.example/c,bn=PP-BuyNowBF";
    return { "a, b,,c,", "Cup,amount=0.01", "Cup,discount_amount=9.98",
        "Cup" + fakeLine.substr(fakeLine.find("," + nextVariable + "=")) };
}

} // namespace

// A value holding commas and "name=" text, in any product field or setting,
// reaches PayPal whole, through the window's line, the interpreter and the
// tool; the price stays the product's own.
TEST(GenerationChain, HostileValuesStayWholeAndAddNoVariable)
{
    TDemoRun run({});
    const std::string user = run.Job.GetPayPalUsername(), currency = run.Job.GetCurrency(),
                      location = run.Job.GetLocation(), certId = run.Job.GetCertId(),
                      returnUrl = run.Job.GetReturnUrl(), cancelUrl = run.Job.GetCancelUrl();
    auto check = [&](const std::string& what) {
        SCOPED_TRACE(what);
        FakeRunWindow window(run.Job);
        ASSERT_EQ(run.Generate(window), "<no error>");
        TTestIdentity payPal { ReadBytes(run.Demo + "/test-only/paypal_prvkey.pem"),
            ReadBytes(run.Demo + "/paypal_cert_pem.txt") };
        TTestIdentity seller { "", ReadBytes(run.Demo + "/my-pubcert.pem") };
        for (int i = 0; i < run.Job.ProductCount(); ++i) {
            const TProduct& product = run.Job.GetProduct(i);
            SCOPED_TRACE(product.GetName() + " / " + product.GetId());
            auto opened = OpenButtonPage(ReadBytes(run.Demo + "/" + PageFileName(product)), payPal, seller);
            ASSERT_EQ(opened.Error, "");
            EXPECT_EQ(opened.Lines, SignedLines(run.Job, product));
        }
    };

    // The product's name and id, all in one run.
    int row = 0;
    for (const auto& value : HostileValues("item_number"))
        run.Job.AddProduct(std::make_unique<TProduct>(value, "ID", 3));
    for (const auto& value : HostileValues("amount"))
        run.Job.AddProduct(std::make_unique<TProduct>("Row " + std::to_string(++row), value, 4.25));
    check("product fields");

    // Each setting in a run of its own. A business holding ",item_name="
    // cannot be told from an item name holding it; the splitting's own
    // tests show how that is read.
    struct Setting {
        const char* name;
        void (TProject::*set)(std::string);
        const char* nextVariable;
    };
    const Setting settingsFields[] = {
        { "business", &TProject::SetPayPalUsername, "item_number" },
        { "currency", &TProject::SetCurrency, "lc" },
        { "location", &TProject::SetLocation, "cert_id" },
        { "cert id", &TProject::SetCertId, "no_shipping" },
        { "return", &TProject::SetReturnUrl, "cancel_return" },
        { "cancel", &TProject::SetCancelUrl, "bn" },
    };
    for (const auto& field : settingsFields) {
        for (const auto& value : HostileValues(field.nextVariable)) {
            run.Job.SetPayPalUsername(user);
            run.Job.SetCurrency(currency);
            run.Job.SetLocation(location);
            run.Job.SetCertId(certId);
            run.Job.SetReturnUrl(returnUrl);
            run.Job.SetCancelUrl(cancelUrl);
            run.Job.ClearProducts();
            (run.Job.*field.set)(value);
            run.Job.AddProduct(std::make_unique<TProduct>("Mug", "M-1", 8.5));
            check(std::string(field.name) + " = " + value);
        }
    }
}
