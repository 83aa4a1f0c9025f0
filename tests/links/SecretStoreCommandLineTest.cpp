// dodediz-job login, links and logout against a real GNOME Keyring (the
// session that tests/links/secret-service-session.sh gives every case) and
// the stand-in PayPal REST API: the secret goes into the keyring and
// nowhere else, and a store that is locked, absent or silent is said in
// one line within its bound.
#include "TStandInPayPalApi.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace dodediz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// getenv gives null for a variable that is not set, and a std::string must not be built from null.
// Unset and empty therefore look the same to the callers, which is what the check in SetUp needs.
std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Every byte of every file under the folder.
std::string FilesUnder(const fs::path& folder)
{
    std::string bytes;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The iterator also yields the folders it descends into, and these have no bytes to read.
        // A folder that does not exist makes the iterator throw, so a wrong path fails the test
        // instead of passing as a place where no secret was found.
        if (entry.is_regular_file())
            bytes += ReadBytes(entry.path().string());
    }
    return bytes;
}

class KeyringCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body. Without the session's
        // variable, no login or logout is therefore tried on whatever keyring the desktop has.
        ASSERT_FALSE(FromEnvironment("DODEDIZ_TEST_EMPTY_BUS").empty())
            << "the test runs through tests/links/secret-service-session.sh";
        // TotalItems holds the highest product index, not the number of products: 2 goes with the
        // sections Product 0, 1 and 2 written below, and the links case expects "made 3".
        std::string job = "[Project Info]\r\nTotalItems=2\r\nPayPalUsername=seller@example.com\r\ncert_id=ABC\r\n"
                          "Location=US\r\nshipping=0\r\nCurrency=USD\r\nReturnUrl=https://example.com/ok\r\n"
                          "CancelUrl=https://example.com/no\r\n";
        for (int i = 0; i < 3; ++i)
            job += "\r\n[Product " + std::to_string(i) + "]\r\nName=Mug " + std::to_string(i) + "\r\nId=M"
                + std::to_string(i) + "\r\nAmount=5\r\n";
        WriteBytes(FWork.File("shop.vjb"), job);
    }

    // Runs in the work folder, so a test can name the job file simply as shop.vjb. Changes in more
    // apply to this one run.
    TRunResult Job(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt,
        const std::vector<TEnvChange>& more = {})
    {
        TProgramRun run;
        run.Argv = { BinDir() + "/dodediz-job" };
        run.Argv.insert(run.Argv.end(), args.begin(), args.end());
        run.WorkDir = FWork.Path().string();
        // The names given std::nullopt must not bring a value from the caller's shell: credentials
        // there would stand in for the keyring's entry, and a sandbox setting would move the run
        // off the live site. The changes in more come after these, so that a case can still give
        // DODEDIZ_SANDBOX the value 1.
        run.Env = { { "DODEDIZ_PAYPAL_API_URL", FPayPal.Url() }, { "SSL_CERT_FILE", FPayPal.CaFile() },
            { "DODEDIZ_PAYPAL_CLIENT_ID", std::nullopt }, { "DODEDIZ_PAYPAL_CLIENT_SECRET", std::nullopt },
            { "DODEDIZ_SANDBOX", std::nullopt } };
        run.Env.insert(run.Env.end(), more.begin(), more.end());
        run.Input = std::move(input);
        TRunResult result = RunProgram(run);
        // Both streams of each run are kept for the whole test, so one search at the end covers
        // the failed runs as well as the good ones.
        FOutputs += result.Out + result.Err;
        return result;
    }

    // Asks the keyring through a Python process of its own, so what the tests learn about the
    // entries does not rest on the store code under test. Its output stays out of FOutputs.
    static TRunResult Peer(const std::string& command)
    {
        return RunProgram({ DODEDIZ_TEST_PYTHON, DODEDIZ_SECRET_SERVICE_PEERS, command }, ".");
    }

    // The form login --stdin reads: the client id on the first line, the secret on the second.
    // Passing another secret keeps the id right, so PayPal's refusal is about the secret.
    static std::string Credentials(const char* secret = TStandInPayPalApi::ClientSecret)
    {
        return std::string(TStandInPayPalApi::ClientId) + "\n" + secret + "\n";
    }

    TempDir FWork;
    TempDir FServerDir;
    // Must stay below FServerDir: members are built in the order they are declared, and this
    // initializer uses that folder. Destruction runs the other way, so the server goes before the
    // folder it was given.
    TStandInPayPalApi FPayPal { FServerDir.Path().string() };
    std::string FOutputs;
};

// The steps share one keyring and depend on their order: a refused login, a login that is kept,
// its use by links, then its removal. Moving one changes what the next should find.
TEST_F(KeyringCommandLine, LoginKeepsTheSecretInTheKeyringAloneLinksFindsItAndLogoutLeavesNothing)
{
    // Refused by PayPal: nothing is kept, and links still has nothing.
    const TRunResult refused = Job({ "login", "--stdin" }, Credentials("not-the-secret"));
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find("PayPal refused the client id and secret from standard input"), std::string::npos)
        << refused.Err;
    const TRunResult nothing = Job({ "links", "shop.vjb" });
    EXPECT_EQ(nothing.ExitCode, 1);
    EXPECT_NE(nothing.Err.find("dodediz-job: no PayPal credentials for the live site: run dodediz-job login, or set "
                               "DODEDIZ_PAYPAL_CLIENT_ID"),
        std::string::npos)
        << nothing.Err;

    const TRunResult login = Job({ "login", "--stdin" }, Credentials());
    ASSERT_EQ(login.ExitCode, 0) << login.Err;
    EXPECT_EQ(login.Out,
        "PayPal took the client id standin-client; kept in the Secret Service (GNOME Keyring, KWallet) for PayPal's "
        "live site\n");
    const TRunResult labels = Peer("labels");
    // Compares the whole output, not a part of it: a second entry, or one labelled for the
    // sandbox, would fail here.
    EXPECT_EQ(labels.Out, "Dodediz PayPal REST app (live)\n") << labels.Err;

    // No variable and no file: the keyring's entry is found.
    const TRunResult links = Job({ "links", "shop.vjb" });
    ASSERT_EQ(links.ExitCode, 0) << links.Err;
    EXPECT_EQ(links.Out, "made 3, changed 0, unchanged 0, deleted 0\n");
    EXPECT_NE(links.Err.find("PayPal's live site, with the REST app from the Secret Service (GNOME Keyring, "
                             "KWallet)\n"),
        std::string::npos)
        << links.Err;
    // The sandbox has an entry of its own: none yet.
    const TRunResult sandbox = Job({ "links", "shop.vjb" }, std::nullopt, { { "DODEDIZ_SANDBOX", "1" } });
    EXPECT_EQ(sandbox.ExitCode, 1);
    EXPECT_NE(sandbox.Err.find("no PayPal credentials for the sandbox site: run dodediz-job login"), std::string::npos)
        << sandbox.Err;

    const TRunResult logout = Job({ "logout" });
    EXPECT_EQ(logout.ExitCode, 0) << logout.Err;
    EXPECT_EQ(
        logout.Out, "removed the REST app of PayPal's live site from the Secret Service (GNOME Keyring, KWallet)\n");
    EXPECT_EQ(Peer("labels").Out, "");
    const TRunResult again = Job({ "logout" });
    EXPECT_EQ(again.Out, "no REST app of PayPal's live site in the Secret Service (GNOME Keyring, KWallet)\n");

    // The secret is in no output and in no file of the home folder (the
    // keyring's own file keeps it encrypted) or the working folder.
    EXPECT_EQ(FOutputs.find(TStandInPayPalApi::ClientSecret), std::string::npos);
    EXPECT_EQ(FilesUnder(FromEnvironment("HOME")).find(TStandInPayPalApi::ClientSecret), std::string::npos);
    EXPECT_EQ(FilesUnder(FWork.Path()).find(TStandInPayPalApi::ClientSecret), std::string::npos);
}

TEST_F(KeyringCommandLine, ALockedAbsentOrSilentStoreIsSaidInOneLineWithinItsBound)
{
    // The entry has to exist before the keyring is locked. Otherwise links could fail because
    // nothing was ever stored, and the cases below would say nothing about the store's state.
    ASSERT_EQ(Job({ "login", "--stdin" }, Credentials()).ExitCode, 0);
    ASSERT_EQ(Peer("lock").ExitCode, 0);
    // The text in said is checked twice, in the error of links and in that of login; bound limits
    // the time of the links run alone.
    struct Case {
        const char* name;
        std::vector<TEnvChange> env;
        const char* said;
        std::chrono::milliseconds bound;
    };
    // Only the first case meets the locked keyring; the other two point the program at a different
    // bus. The bounds tell a quick answer from a wait: a locked or absent store must be reported
    // within 2 seconds, so sitting out the 5 second limit would fail, while the silent one gets
    // those 5 seconds and 3 more for the rest of the run.
    const Case cases[] = {
        { "locked", {}, "the Secret Service is locked: unlock your keyring (GNOME Keyring, KWallet) and try again",
            2000ms },
        { "absent", { { "DBUS_SESSION_BUS_ADDRESS", FromEnvironment("DODEDIZ_TEST_EMPTY_BUS") } },
            "no secret store answers on this desktop session (no Secret Service on the session bus)", 2000ms },
        { "silent", { { "DBUS_SESSION_BUS_ADDRESS", FromEnvironment("DODEDIZ_TEST_SILENT_BUS") } },
            "the Secret Service did not answer within 5 seconds", 8000ms },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const TRunResult links = Job({ "links", "shop.vjb" }, std::nullopt, c.env);
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound);
        EXPECT_EQ(links.ExitCode, 1);
        // One line: what is missing, why the store cannot help, the two
        // other ways.
        EXPECT_EQ(links.Err.rfind("dodediz-job: no PayPal credentials for the live site: " + std::string(c.said)
                          + "; set DODEDIZ_PAYPAL_CLIENT_ID and DODEDIZ_PAYPAL_CLIENT_SECRET, or write client_id=... "
                            "and client_secret=... into \"",
                      0),
            0u)
            << links.Err;
        // The match above uses rfind from position 0, which can succeed only at the very start, so
        // no other text may come first. It ends at the opening quote because the path after it
        // depends on the home folder. This count then rules out a second line.
        EXPECT_EQ(std::count(links.Err.begin(), links.Err.end(), '\n'), 1) << links.Err;
        // login --stdin, for a script: no prompt of the desktop, nothing kept.
        const TRunResult login = Job({ "login", "--stdin" }, Credentials(), c.env);
        EXPECT_EQ(login.ExitCode, 1);
        EXPECT_NE(login.Err.find(std::string(c.said) + ": nothing was stored"), std::string::npos) << login.Err;
    }
    // Read after the loop, so it covers both links and login in all three cases. A script has
    // nobody to answer a prompt, so even the locked keyring must lead to an error.
    EXPECT_EQ(ReadBytes(FromEnvironment("DODEDIZ_TEST_PROMPT_LOG")), "") << "no unlock prompt was asked for";
    // A login that cannot reach the store must not put the credentials in a file under the home
    // folder instead.
    EXPECT_FALSE(fs::exists(FromEnvironment("HOME") + "/.config/dodediz"));
}

} // namespace
} // namespace dodediz::test
