// dodediz-job links as a seller runs it, against the stand-in PayPal REST
// API: what it makes, changes and deletes, what it refuses, and that the
// secret and the tokens reach none of its output or files.

#include "TStandInPayPalApi.h"
#include "TestSupport.h"

#include "job/PaymentLinksFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace dodediz::test;
namespace fs = std::filesystem;

namespace {

struct TProductLine {
    std::string Name;
    std::string Id;
    std::string Amount;
};

// A job file as the window saves it.
std::string JobText(const std::vector<TProductLine>& products, const std::string& currency = "USD")
{
    std::string text = "[Project Info]\r\nTotalItems=" + std::to_string(products.size() - 1)
        + "\r\nPayPalUsername=seller@example.com\r\ncert_id=ABC123\r\nLocation=US\r\nshipping=-1\r\nCurrency="
        + currency + "\r\nReturnUrl=https://example.com/thanks\r\nCancelUrl=https://example.com/cancel\r\n";
    for (std::size_t i = 0; i < products.size(); ++i) {
        text += "\r\n[Product " + std::to_string(i) + "]\r\nName=" + products[i].Name + "\r\nId=" + products[i].Id
            + "\r\nAmount=" + products[i].Amount + "\r\n";
    }
    return text;
}

std::vector<TProductLine> Catalogue(int count)
{
    std::vector<TProductLine> products;
    for (int i = 0; i < count; ++i) {
        products.push_back({ "Mug " + std::to_string(i), "SKU-" + std::to_string(i),
            std::to_string(5 + i % 40) + "." + std::to_string(10 + i % 90) });
    }
    return products;
}

class PaymentLinks : public testing::Test {
protected:
    TempDir FWork;
    TempDir FServerDir;
    TStandInPayPalApi FPayPal { FServerDir.Path().string() };

    std::vector<TEnvChange> Environment() const
    {
        return {
            { "DODEDIZ_PAYPAL_API_URL", FPayPal.Url() },
            { "SSL_CERT_FILE", FPayPal.CaFile() },
            { "DODEDIZ_PAYPAL_CLIENT_ID", TStandInPayPalApi::ClientId },
            { "DODEDIZ_PAYPAL_CLIENT_SECRET", TStandInPayPalApi::ClientSecret },
            { "DODEDIZ_SANDBOX", std::nullopt },
            { "HOME", FWork.Path().string() },
            { "XDG_CONFIG_HOME", std::nullopt },
        };
    }

    // dodediz-job COMMAND ARGS with `input` on its standard input.
    TRunResult Job(
        const std::vector<std::string>& args, const std::optional<std::string>& input, std::vector<TEnvChange> env = {})
    {
        TProgramRun run;
        run.Argv = { BinDir() + "/dodediz-job" };
        run.Argv.insert(run.Argv.end(), args.begin(), args.end());
        run.WorkDir = FWork.Path().string();
        run.Env = Environment();
        run.Env.insert(run.Env.end(), env.begin(), env.end());
        run.Input = input;
        TRunResult result = RunProgram(run);
        FOutputs += result.Out + result.Err;
        return result;
    }

    TRunResult Links(const std::vector<std::string>& args, std::vector<TEnvChange> env = {})
    {
        std::vector<std::string> argv { BinDir() + "/dodediz-job", "links", "shop.vjb" };
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<TEnvChange> all = Environment();
        all.insert(all.end(), env.begin(), env.end());
        TRunResult run = RunProgram(argv, FWork.Path().string(), all);
        FOutputs += run.Out + run.Err;
        return run;
    }

    void WriteJob(const std::vector<TProductLine>& products, const std::string& currency = "USD")
    {
        WriteBytes(FWork.File("shop.vjb"), JobText(products, currency));
    }

    // The links file's rows of links the account holds.
    std::vector<dodediz::TPaymentLinkRow> Rows() const
    {
        std::vector<dodediz::TPaymentLinkRow> rows;
        for (dodediz::TPaymentLinkRow& row : AllRows()) {
            if (row.Status != dodediz::DeletedLinkStatus)
                rows.push_back(std::move(row));
        }
        return rows;
    }
    // Its every row, those that keep the attempts of links gone included.
    std::vector<dodediz::TPaymentLinkRow> AllRows() const
    {
        return dodediz::ReadPaymentLinks(ReadBytes(FWork.File("payment-links.csv")), "payment-links.csv");
    }

    // Every byte the program printed, kept for the check of secrets.
    std::string FOutputs;
};

} // namespace

TEST_F(PaymentLinks, FirstSyncMakesALinkPerProductThenOnlyWhatChanged)
{
    std::vector<TProductLine> products = Catalogue(1000);
    WriteJob(products);

    TRunResult first = Links({});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_EQ(first.Out, "made 1000, changed 0, unchanged 0, deleted 0\n");
    EXPECT_EQ(FPayPal.Counts()["create"], 1000);
    const std::vector<dodediz::TPaymentLinkRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows[7].ProductId, "SKU-7");
    EXPECT_EQ(rows[7].Name, "Mug 7");
    EXPECT_EQ(rows[7].Amount, "12.17");
    EXPECT_EQ(rows[7].Currency, "USD");
    EXPECT_EQ(rows[7].Status, "ACTIVE");
    EXPECT_EQ(rows[7].PaymentLink, FPayPal.Url() + "/ncp/payment/" + rows[7].ResourceId.substr(4));

    // Nothing changed: only the token and the list's pages are asked for,
    // and the file is not written again.
    const auto stampBefore = fs::last_write_time(FWork.File("payment-links.csv"));
    FPayPal.Control(R"({"clear_counts": true})");
    TRunResult second = Links({});
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(second.Out, "made 0, changed 0, unchanged 1000, deleted 0\n");
    EXPECT_EQ(FPayPal.Counts(), (std::map<std::string, int> { { "list", 10 }, { "token", 1 } }));
    EXPECT_EQ(fs::last_write_time(FWork.File("payment-links.csv")), stampBefore);

    // One price changed: one replace, the file follows.
    products[3].Amount = "99.5";
    WriteJob(products);
    TRunResult changed = Links({});
    ASSERT_EQ(changed.ExitCode, 0) << changed.Err;
    EXPECT_EQ(changed.Out, "made 0, changed 1, unchanged 999, deleted 0\n");
    EXPECT_EQ(FPayPal.Counts()["replace"], 1);
    EXPECT_EQ(Rows()[3].Amount, "99.50");
    EXPECT_EQ(Rows()[3].ResourceId, rows[3].ResourceId);

    // A product left the job: listed, then deleted with --prune. A dry run
    // in between says so and calls nothing that writes.
    products.erase(products.begin() + 5);
    WriteJob(products);
    TRunResult listed = Links({});
    EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
    EXPECT_EQ(listed.Out, "made 0, changed 0, unchanged 999, deleted 0\n");
    EXPECT_NE(listed.Err.find("the link " + rows[5].ResourceId
                  + " for the product id \"SKU-5\" is no product's link"
                    " of this job: --prune deletes it"),
        std::string::npos)
        << listed.Err;
    TRunResult dry = Links({ "--prune", "--dry-run" });
    EXPECT_EQ(dry.Out, "dry run, nothing sent: would have made 0, changed 0, unchanged 999, deleted 1\n");
    EXPECT_NE(dry.Err.find("would delete the link " + rows[5].ResourceId), std::string::npos) << dry.Err;
    EXPECT_EQ(FPayPal.Counts()["delete"], 0);
    TRunResult pruned = Links({ "--prune" });
    ASSERT_EQ(pruned.ExitCode, 0) << pruned.Err;
    EXPECT_EQ(pruned.Out, "made 0, changed 0, unchanged 999, deleted 1\n");
    EXPECT_EQ(FPayPal.LinksOf("SKU-5"), 0);
    EXPECT_EQ(Rows().size(), 999u);
    // The product's attempts stay known once its link is gone.
    const auto all = AllRows();
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all.back(), (dodediz::TPaymentLinkRow { "SKU-5", "", "", "", "", "", dodediz::DeletedLinkStatus, "0" }));

    // A links file lost or edited by hand is made right from PayPal's list.
    WriteBytes(FWork.File("payment-links.csv"), "product_id,name\r\nSKU-1,\"broken\r\n");
    TRunResult repaired = Links({});
    EXPECT_EQ(repaired.ExitCode, 0) << repaired.Err;
    EXPECT_EQ(repaired.Out, "made 0, changed 0, unchanged 999, deleted 0\n");
    EXPECT_NE(repaired.Err.find("the file is made anew from PayPal's list"), std::string::npos) << repaired.Err;
    EXPECT_EQ(Rows().size(), 999u);

    // Neither the secret nor any token was printed or written.
    const std::string written = FOutputs + ReadBytes(FWork.File("payment-links.csv"));
    EXPECT_EQ(written.find(TStandInPayPalApi::ClientSecret), std::string::npos);
    for (const std::string& token : FPayPal.Tokens())
        EXPECT_EQ(written.find(token), std::string::npos);
}

// PayPal answers a request id it has seen with its first answer, for hours:
// a product whose link was deleted (pruned, or in PayPal's dashboard) and
// which is to be sold again gets a link the account holds, never the old
// one's answer; and the links file never lists a link the account lacks.
TEST_F(PaymentLinks, AProductWhoseLinkIsGoneGetsALinkTheAccountHolds)
{
    std::vector<TProductLine> products = Catalogue(2);
    struct Case {
        const char* name;
        std::function<void()> remove; // the link of SKU-1 goes
    };
    const Case cases[] = {
        { "pruned and put back",
            [&] {
                WriteJob({ products[0] });
                ASSERT_EQ(Links({ "--prune" }).Out, "made 0, changed 0, unchanged 1, deleted 1\n");
                WriteJob(products);
            } },
        { "deleted in the dashboard", [&] { FPayPal.Control(R"({"remove_links": ["SKU-1"]})"); } },
        { "deleted in the dashboard, and the links file lost",
            [&] {
                FPayPal.Control(R"({"remove_links": ["SKU-1"]})");
                fs::remove(FWork.File("payment-links.csv"));
            } },
    };
    WriteJob(products);
    ASSERT_EQ(Links({}).Out, "made 2, changed 0, unchanged 0, deleted 0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.remove();
        ASSERT_EQ(FPayPal.LinksOf("SKU-1"), 0);
        for (int run = 0; run < 2; ++run) {
            const TRunResult sync = Links({});
            EXPECT_EQ(sync.ExitCode, 0) << sync.Err;
            EXPECT_EQ(sync.Out,
                run == 0 ? "made 1, changed 0, unchanged 1, deleted 0\n"
                         : "made 0, changed 0, unchanged 2, deleted 0\n")
                << sync.Err;
            EXPECT_EQ(FPayPal.LinksOf("SKU-1"), 1);
            // Every row the file lists as a link is one the account holds.
            const std::string account = FPayPal.ResourcesJson();
            for (const dodediz::TPaymentLinkRow& row : Rows())
                EXPECT_NE(account.find("\"" + row.ResourceId + "\""), std::string::npos) << row.ResourceId;
            EXPECT_EQ(Rows().size(), 2u);
        }
    }
}

TEST_F(PaymentLinks, ARunKilledAtAnyMomentLeavesOneLinkPerProductOnceRunAgain)
{
    WriteJob(Catalogue(150));
    FPayPal.Control(R"({"delay_ms": 15})");
    std::mt19937 random(20270103);
    for (int kill = 0; kill < 4; ++kill) {
        const double seconds = std::uniform_real_distribution<double>(0.05, 0.6)(random);
        std::vector<std::string> argv { "timeout", "--signal=KILL", std::to_string(seconds), BinDir() + "/dodediz-job",
            "links", "shop.vjb" };
        RunProgram(argv, FWork.Path().string(), Environment());
        // Whatever was written is a whole links file.
        if (fs::exists(FWork.File("payment-links.csv"))) {
            EXPECT_NO_THROW(Rows());
        }
    }
    TRunResult last = Links({});
    ASSERT_EQ(last.ExitCode, 0) << last.Err;
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(FPayPal.LinksOf("SKU-" + std::to_string(i)), 1) << i;
    EXPECT_EQ(Rows().size(), 150u);
}

TEST_F(PaymentLinks, BusyFailingAndResetCallsAndAnExpiredTokenAreSentAgain)
{
    WriteJob(Catalogue(6));
    FPayPal.Control(R"({"faults": [{"status": 429, "retry_after": 1}, {"status": 503}, {"reset": true},
        {"status": 500}, {"expire_tokens": true}]})");
    TRunResult run = Links({});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "made 6, changed 0, unchanged 0, deleted 0\n");
    const auto counts = FPayPal.Counts();
    EXPECT_EQ(counts.at("fault"), 3);
    EXPECT_EQ(counts.at("token"), 2); // the expired one, fetched again once
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FPayPal.LinksOf("SKU-" + std::to_string(i)), 1) << i;
    // A create sent again after a reset made no second link.
    EXPECT_EQ(Rows().size(), 6u);
}

// A token that expires while creates run side by side: every call under
// way is answered 401 at once, and all of them must be sent again with one
// new token, fetched between two rounds of calls.
TEST_F(PaymentLinks, TokensThatExpireUnderCallsRunningSideBySideAreRenewedBetweenRounds)
{
    WriteJob(Catalogue(200));
    FPayPal.Control(R"({"delay_ms": 5, "expire_tokens_every": 60})");
    TRunResult run = Links({});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "made 200, changed 0, unchanged 0, deleted 0\n");
    const auto counts = FPayPal.Counts();
    EXPECT_GE(counts.at("unauthorized"), 4);
    EXPECT_GE(counts.at("token"), 4);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(FPayPal.LinksOf("SKU-" + std::to_string(i)), 1) << i;
    EXPECT_EQ(Rows().size(), 200u);
}

// A token may be revoked before its first call is answered: one such
// token is fetched past, a second in a row ends the sync, never a loop of
// fetching. The list goes first; the faults then fall on the create.
TEST_F(PaymentLinks, AFreshTokenRefusedOnceIsFetchedAgainAndTwiceEndsTheSync)
{
    // The second case adds a product to the first's job: its create alone.
    struct TCase {
        int Products;
        int Refusals;
        int ExitCode;
        const char* Says;
    };
    const TCase cases[] = {
        { 1, 2, 0, "made 1, changed 0, unchanged 0, deleted 0\n" },
        { 2, 3, 1, "PayPal refused the access tokens it had just given for the client id from " },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Refusals);
        FPayPal.Control(R"({"clear_counts": true})");
        WriteJob(Catalogue(c.Products));
        std::string faults = "{}";
        for (int i = 0; i < c.Refusals; ++i)
            faults += R"(, {"expire_tokens": true})";
        FPayPal.Control(R"({"faults": [)" + faults + "]}");
        TRunResult run = Links({});
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        EXPECT_NE((run.ExitCode == 0 ? run.Out : run.Err).find(c.Says), std::string::npos) << run.Out << run.Err;
        EXPECT_EQ(FPayPal.Counts().at("token"), 3);
    }
    EXPECT_EQ(FPayPal.LinksOf("SKU-0"), 1);
    EXPECT_EQ(FPayPal.LinksOf("SKU-1"), 0);
}

// What PayPal answers is believed only as far as it goes: busy answers and
// answers that never came are counted apart; a page that is not a list, or
// lists more than was asked for, fails the sync; an error's details are cut;
// an answer larger or deeper than any of PayPal's is refused before it costs
// memory (the program runs with 1 GiB of address space).
TEST_F(PaymentLinks, AnswersAreBelievedOnlyAsFarAsTheyGoAndCostNoMoreThanTheirOperation)
{
    WriteJob(Catalogue(1));
    std::string details;
    for (int i = 0; i < 3000; ++i)
        details += std::string(i ? "," : "") + R"({"issue": "ISSUE_)" + std::to_string(i) + R"(", "field": "/x"})";
    std::string resources;
    for (int i = 0; i < 101; ++i)
        resources += std::string(i ? "," : "") + R"({"id": "PLB-)" + std::to_string(i) + R"("})";
    struct Case {
        const char* name;
        std::string faults;
        int exitCode;
        std::string said; // on standard error, or the summary on standard output
    };
    const Case cases[] = {
        // The first reset meets a kept-alive connection, which libcurl itself
        // sends again on a fresh one; the second is the call's.
        { "two busy answers, then none at all",
            R"([{"status": 503}, {"status": 503}, {"reset": true}, {"reset": true}])", 0,
            "made 1, changed 0, unchanged 0, deleted 0\n" },
        { "a page that is not a list", R"([{"status": 200, "body": {"links": []}}])", 1,
            "dodediz-job: PayPal's list of payment resources is not its API's answer (status 200, "
            "{\"links\": []}): no link was made, changed or deleted\n" },
        { "a page of more than was asked for", R"([{"status": 200, "body": {"resources": [)" + resources + "]}}]", 1,
            "dodediz-job: PayPal's list page holds 101 payment resources, more than the 100 asked for: no link was "
            "made, changed or deleted\n" },
        { "an error of 3,000 details",
            R"([{"status": 400, "body": {"name": "INVALID_REQUEST", "message": "bad", "details": [)" + details + "]}}]",
            1,
            "dodediz-job: cannot list the account's Payment Links: PayPal answered 400 INVALID_REQUEST: bad "
            "[ISSUE_0 at /x] [ISSUE_1 at /x] [ISSUE_2 at /x] [ISSUE_3 at /x] [ISSUE_4 at /x] and 2995 more\n" },
        { "32 MiB of brackets", R"([{"status": 200, "raw": ["[", 33554432]}])", 1,
            "dodediz-job: cannot list the account's Payment Links: PayPal's answer is larger than any of its API's: it "
            "was not read\n" },
        { "brackets deeper than any answer", R"([{"status": 200, "raw": ["[", 1000000]}])", 1,
            "dodediz-job: PayPal's answer is not the JSON object its API gives\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FPayPal.Control(R"({"clear_counts": true, "faults": )" + c.faults + "}");
        std::vector<std::string> argv { "prlimit", "--as=1073741824", BinDir() + "/dodediz-job", "links", "shop.vjb" };
#ifdef __SANITIZE_ADDRESS__
        // AddressSanitizer reserves far more address space than any bound.
        argv.erase(argv.begin(), argv.begin() + 2);
#endif
        const TRunResult run = RunProgram(argv, FWork.Path().string(), Environment());
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err;
        EXPECT_EQ(c.exitCode == 0 ? run.Out : run.Err.substr(run.Err.find('\n') + 1), c.said) << run.Err;
        FPayPal.Control(R"({"remove_links": ["SKU-0"]})");
    }
}

TEST_F(PaymentLinks, NoTlsKeyLogIsWrittenWhateverTheEnvironmentAsks)
{
    // The TLS library would write the secrets of every connection to PayPal
    // to the file SSLKEYLOGFILE names, so anyone reading it could read the
    // token and the links' calls.
    WriteJob(Catalogue(3));
    TempDir logFolder;
    const std::string keyLog = logFolder.File("tls-keys");
    const TRunResult run = Links({}, { { "SSLKEYLOGFILE", keyLog } });
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "made 3, changed 0, unchanged 0, deleted 0\n");
    EXPECT_FALSE(fs::exists(keyLog));
}

TEST_F(PaymentLinks, RefusedCredentialsAndUnreachableOrUntrustedServersWriteNothing)
{
    WriteJob(Catalogue(3));
    const std::string config = FWork.File("config/dodediz/paypal-credentials");
    fs::create_directories(FWork.Path() / "config" / "dodediz");
    // No secret store answers: the file is the one place left.
    const std::vector<TEnvChange> fromFile { { "DODEDIZ_PAYPAL_CLIENT_ID", std::nullopt },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", std::nullopt }, { "XDG_CONFIG_HOME", FWork.File("config") },
        { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FWork.File("no-bus") } };
    // A certificate authority that did not sign the server's certificate.
    const TRunResult otherCa
        = RunProgram({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                         "-days", "2", "-subj", "/CN=Other CA", "-keyout", "other-key.pem", "-out", "other-ca.pem" },
            FServerDir.Path().string());
    ASSERT_EQ(otherCa.ExitCode, 0) << otherCa.Err;
    const auto writeConfig = [&config](mode_t mode) {
        WriteBytes(config,
            std::string("# from the developer dashboard\nclient_id = ") + TStandInPayPalApi::ClientId
                + "\nclient_secret=" + TStandInPayPalApi::ClientSecret + "\n");
        ::chmod(config.c_str(), mode);
    };
    struct Case {
        const char* name;
        std::vector<TEnvChange> env;
        mode_t fileMode; // of the credentials file; 0: none
        const char* message;
    };
    const Case cases[] = {
        { "wrong secret", { { "DODEDIZ_PAYPAL_CLIENT_SECRET", "not-the-secret" } }, 0,
            "dodediz-job: PayPal refused the client id and secret from DODEDIZ_PAYPAL_CLIENT_SECRET (PayPal answered "
            "401 invalid_client: Client Authentication failed)\n" },
        { "no credentials", fromFile, 0,
            "dodediz-job: no PayPal credentials for the live site: no secret store answers on this desktop session "
            "(no session bus); set DODEDIZ_PAYPAL_CLIENT_ID and DODEDIZ_PAYPAL_CLIENT_SECRET, or write "
            "client_id=... and client_secret=... into \"" },
        { "a file others may read", fromFile, 0644,
            "may be read or written by others: it is not used (chmod 600 it)\n" },
        { "only the id", { { "DODEDIZ_PAYPAL_CLIENT_SECRET", std::nullopt } }, 0,
            "dodediz-job: set both DODEDIZ_PAYPAL_CLIENT_ID and DODEDIZ_PAYPAL_CLIENT_SECRET\n" },
        { "no server", { { "DODEDIZ_PAYPAL_API_URL", "https://127.0.0.1:9" } }, 0,
            "dodediz-job: cannot reach PayPal at https://127.0.0.1:9: " },
        { "an untrusted certificate", { { "SSL_CERT_FILE", FServerDir.File("other-ca.pem") } }, 0,
            "dodediz-job: cannot reach PayPal at https://127.0.0.1:" },
        { "no TLS", { { "DODEDIZ_PAYPAL_API_URL", "http://127.0.0.1:" + std::to_string(FPayPal.Port()) } }, 0,
            "is not an https:// address: the credentials are only ever sent over verified TLS\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(config);
        if (c.fileMode != 0)
            writeConfig(c.fileMode);
        TRunResult run = Links({}, c.env);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(FWork.File("payment-links.csv")));
    }
    EXPECT_EQ(FPayPal.Counts()["create"], 0);

    // The same file, the user's own alone: it is used.
    writeConfig(0600);
    TRunResult run = Links({}, fromFile);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "made 3, changed 0, unchanged 0, deleted 0\n");
    EXPECT_EQ(FOutputs.find(TStandInPayPalApi::ClientSecret), std::string::npos);
    EXPECT_EQ(FOutputs.find("not-the-secret"), std::string::npos);
}

// Where no secret store answers: login keeps only what PayPal took, and
// only in the credentials file it was allowed to write; links then finds
// it there, and logout says the file is still there.
TEST_F(PaymentLinks, LoginKeepsWhatPayPalTookInTheFileOnlyWhenAllowedAndLinksUsesIt)
{
    WriteJob(Catalogue(3));
    const std::vector<TEnvChange> noStore { { "DODEDIZ_PAYPAL_CLIENT_ID", std::nullopt },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", std::nullopt }, { "XDG_CONFIG_HOME", FWork.File("config") },
        { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FWork.File("no-bus") } };
    const std::string live = FWork.File("config/dodediz/paypal-credentials");
    const std::string sandbox = FWork.File("config/dodediz/paypal-credentials-sandbox");
    const std::string right = std::string(TStandInPayPalApi::ClientId) + "\n" + TStandInPayPalApi::ClientSecret + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> input;
        int exitCode;
        std::string said; // on standard output, or else on standard error
        const std::string* file; // the file written, if any
    };
    const Case cases[] = {
        { "a secret PayPal refuses", { "--stdin", "--file" }, std::string(TStandInPayPalApi::ClientId) + "\nwrong\n", 1,
            "dodediz-job: PayPal refused the client id and secret from standard input (PayPal answered 401 "
            "invalid_client: Client Authentication failed",
            nullptr },
        { "no store and no leave to write the file", { "--stdin" }, right, 1,
            "dodediz-job: no secret store answers on this desktop session (no session bus): nothing was stored; "
            "dodediz-job login --file keeps them in \""
                + live + "\", readable by you only\n",
            nullptr },
        { "no input", { "--stdin", "--file" }, std::string(), 1,
            "dodediz-job: standard input ended before the client id and the secret were read\n", nullptr },
        { "a secret with a blank", { "--stdin", "--file" }, "id\nsec ret\n", 1,
            "dodediz-job: the secret holds blanks or characters PayPal's credentials never have: nothing was stored\n",
            nullptr },
        { "no terminal and no --stdin", {}, right, 2,
            "dodediz-job login: standard input is not a terminal: give the two lines with --stdin\n", nullptr },
        { "the sandbox's own file", { "--stdin", "--file", "--sandbox" }, right, 0,
            "PayPal took the client id standin-client; kept in " + sandbox + " for PayPal's sandbox\n", &sandbox },
        { "the live file", { "--stdin", "--file" }, right, 0,
            "PayPal took the client id standin-client; kept in " + live + " for PayPal's live site\n", &live },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args { "login" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TRunResult run = Job(args, c.input, noStore);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err;
        const std::string& said = c.exitCode == 0 ? run.Out : run.Err;
        EXPECT_EQ(said.substr(0, c.said.size()), c.said) << said;
        for (const std::string* file : { &live, &sandbox })
            EXPECT_EQ(fs::exists(*file), file == c.file || (file == &sandbox && c.file == &live));
        if (c.file) {
            EXPECT_EQ(
                fs::status(*c.file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
        }
    }
    EXPECT_EQ(FPayPal.Counts()["list"], 0);

    const TRunResult links = Links({}, noStore);
    ASSERT_EQ(links.ExitCode, 0) << links.Err;
    EXPECT_EQ(links.Out, "made 3, changed 0, unchanged 0, deleted 0\n");
    EXPECT_NE(links.Err.find("PayPal's live site, with the REST app from " + live + "\n"), std::string::npos)
        << links.Err;

    const TRunResult logout = Job({ "logout" }, std::nullopt, noStore);
    EXPECT_EQ(logout.ExitCode, 1);
    EXPECT_EQ(logout.Err,
        "dodediz-job: no secret store answers on this desktop session (no session bus): nothing was removed\n");
    EXPECT_EQ(
        logout.Out, "the credentials file \"" + live + "\" is still there: delete it yourself if it should go too\n");
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(FOutputs.find(TStandInPayPalApi::ClientSecret), std::string::npos);
}

// The PayPal the pages are made for is the one the links are made at: the
// sandbox with DODEDIZ_SANDBOX=1 or the sandbox's certificate in the
// folder, with the sandbox's own credentials.
TEST_F(PaymentLinks, TheFoldersPayPalCertificateOrDodedizSandboxChoosesTheSandboxAndItsCredentials)
{
    WriteJob(Catalogue(2));
    const std::string sandboxFile = FWork.File("config/dodediz/paypal-credentials-sandbox");
    fs::create_directories(FWork.Path() / "config" / "dodediz");
    WriteBytes(sandboxFile,
        std::string("client_id=") + TStandInPayPalApi::ClientId + "\nclient_secret=" + TStandInPayPalApi::ClientSecret
            + "\n");
    ::chmod(sandboxFile.c_str(), 0600);
    const std::vector<TEnvChange> fromFiles { { "DODEDIZ_PAYPAL_CLIENT_ID", std::nullopt },
        { "DODEDIZ_PAYPAL_CLIENT_SECRET", std::nullopt }, { "XDG_CONFIG_HOME", FWork.File("config") },
        { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FWork.File("no-bus") } };
    struct Case {
        const char* name;
        const char* commonName; // of paypal_cert_pem.txt
        std::optional<std::string> sandbox; // DODEDIZ_SANDBOX
        const char* said;
    };
    const Case cases[] = {
        { "the sandbox's certificate", "sandbox_api1.paypal.com", std::nullopt,
            "PayPal's sandbox site, with the REST app from " },
        { "the live certificate", "live_api.paypal.com", std::nullopt,
            "dodediz-job: no PayPal credentials for the live site: " },
        { "DODEDIZ_SANDBOX=1 over the live certificate", "live_api.paypal.com", "1",
            "PayPal's sandbox site, with the REST app from " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRunResult made
            = RunProgram({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                             "-days", "2", "-subj", std::string("/CN=") + c.commonName, "-keyout", "paypal-key.pem",
                             "-out", "paypal_cert_pem.txt" },
                FWork.Path().string());
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        std::vector<TEnvChange> env = fromFiles;
        env.emplace_back("DODEDIZ_SANDBOX", c.sandbox);
        const TRunResult run = Links({ "--dry-run" }, env);
        EXPECT_NE(run.Err.find(c.said), std::string::npos) << run.Err;
    }
}

TEST_F(PaymentLinks, ProductsPayPalWouldRefuseAreNamedAndNoCallIsMadeForThem)
{
    WriteJob({ { "Mug", "M1", "19.95" }, { "Cup", "C2", "1500" }, { "Free", "F3", "0" },
                 { std::string(130, 'n'), "L4", "5" } },
        "JPY");
    TRunResult run = Links({});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "made 1, changed 0, unchanged 0, deleted 0\n");
    EXPECT_NE(run.Err.find("\"Mug\" (M1): amount 19.95 has decimals, which JPY does not take: no link is made or "
                           "changed for it\n"),
        std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("\"Free\" (F3): amount 0 is not above zero"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("(L4): its name is 130 bytes long, over PayPal's limit of 127"), std::string::npos)
        << run.Err;
    EXPECT_EQ(FPayPal.Counts()["create"], 1);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].Amount, "1500");

    // Two products of one id: refused before any call, both named.
    WriteJob({ { "Mug", "M1", "5" }, { "Cup", "C2", "6" }, { "Mug again", "M1", "7" } });
    FPayPal.Control(R"({"clear_counts": true})");
    TRunResult shared = Links({});
    EXPECT_EQ(shared.ExitCode, 1);
    EXPECT_EQ(shared.Err,
        "dodediz-job: the products \"Mug\" (M1) and \"Mug again\" (M1) share the id \"M1\": a Payment Link belongs to "
        "one product, so give each its own id; no link was made or changed\n");
    EXPECT_TRUE(FPayPal.Counts().empty());
}
