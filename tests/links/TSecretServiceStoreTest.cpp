// The Secret Service store against a real GNOME Keyring, locked and
// unlocked, a session with no Secret Service, and one that never answers.
// tests/links/secret-service-session.sh gives every case its buses.
//
// Each store call runs in a child process that takes its session bus from
// the case: GLib keeps one connection to the session bus per process, and a
// child of a process that never used GLib starts clean. Under the sanitizer
// the child looks for leaks before it ends, as _exit skips the check.

#include "TestSupport.h"

#include "links/TSecretServiceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

using namespace dodediz;
using namespace dodediz::test;
using namespace std::chrono_literals;

namespace {

using TReason = ESecretStoreUnavailable::TReason;
using TClock = std::chrono::steady_clock;

// What Write hands over: its secret must never show in a message.
const TStoredCredentials Marked { "the-test-app-client-id", "Marked-Secret-That-Must-Never-Show-0123456789" };

enum class TOperation { Read, Write, Remove };
constexpr TOperation Operations[] = { TOperation::Read, TOperation::Write, TOperation::Remove };

const char* NameOf(TOperation operation)
{
    switch (operation) {
    case TOperation::Read:
        return "Read";
    case TOperation::Write:
        return "Write";
    case TOperation::Remove:
        return "Remove";
    }
    return "?";
}

const char* NameOf(TReason reason)
{
    switch (reason) {
    case TReason::Absent:
        return "Absent";
    case TReason::Locked:
        return "Locked";
    case TReason::Silent:
        return "Silent";
    case TReason::Failed:
        return "Failed";
    }
    return "?";
}

// How one call into the store ended, and how long it took.
struct TOutcome {
    std::optional<TReason> Reason;
    std::string Message;
    std::chrono::milliseconds Elapsed {};

    std::string Shown() const { return Reason ? std::string(NameOf(*Reason)) + " (\"" + Message + "\")" : "no error"; }
};

TOutcome Call(ISecretStore& store, TOperation operation)
{
    TOutcome outcome;
    const auto began = TClock::now();
    try {
        if (operation == TOperation::Read)
            store.Read(TPayPalEnvironment::Live);
        else if (operation == TOperation::Write)
            store.Write(TPayPalEnvironment::Live, Marked);
        else
            store.Remove(TPayPalEnvironment::Live);
    } catch (const ESecretStoreUnavailable& error) {
        outcome.Reason = error.Reason();
        outcome.Message = error.Message();
    }
    outcome.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - began);
    return outcome;
}

// Checks that the call failed for `reason` within [least, most], in one line
// that names the store (or its absence) and never the secret.
void ExpectUnavailable(ChildChecks& checks, const std::string& what, const TOutcome& outcome, TReason reason,
    std::chrono::milliseconds least, std::chrono::milliseconds most)
{
    checks.Expect(outcome.Reason == reason, what + ": " + NameOf(reason) + " expected, got " + outcome.Shown());
    checks.Expect(outcome.Elapsed >= least && outcome.Elapsed <= most,
        what + ": took " + std::to_string(outcome.Elapsed.count()) + " ms");
    checks.Expect(outcome.Message.find("Secret Service") != std::string::npos
            || outcome.Message.find("secret store") != std::string::npos,
        what + ": names the store");
    checks.Expect(outcome.Message.find('\n') == std::string::npos, what + ": one line");
    checks.Expect(outcome.Message.find(Marked.ClientSecret) == std::string::npos, what + ": keeps the secret out");
}

std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The D-Bus match rules that this process's connection to the session bus
// still holds, as the bus counts them: every proxy of libsecret that is
// alive keeps its own, so a leaked service, keyring or item shows here.
// Without a session bus there is no proxy either; nothing when the bus does
// not tell.
std::optional<guint32> MatchRulesLeft()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return 0;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.Debug.Stats", "GetConnectionStats",
        g_variant_new("(s)", g_dbus_connection_get_unique_name(bus)), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, &error);
    std::optional<guint32> rules;
    if (reply) {
        GVariant* stats = g_variant_get_child_value(reply, 0);
        guint32 count = 0;
        if (g_variant_lookup(stats, "MatchRules", "u", &count))
            rules = count;
        g_variant_unref(stats);
        g_variant_unref(reply);
    } else {
        std::fprintf(stderr, "the bus gave no statistics: %s\n", error->message);
        g_error_free(error);
    }
    g_object_unref(bus);
    return rules;
}

// Runs `body` in a child whose environment `changes` alters first; the
// failures it counts, and any proxy or memory left behind, make its exit
// status.
int InChild(const std::vector<TEnvChange>& changes, const std::function<void(ChildChecks&)>& body)
{
    return RunInChild([&] {
        for (const auto& [name, value] : changes) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        ChildChecks checks;
        body(checks);
        checks.Expect(MatchRulesLeft() == 0U, "every proxy of libsecret is gone");
#ifdef __SANITIZE_ADDRESS__
        checks.Expect(__lsan_do_recoverable_leak_check() == 0, "no leak (the report is above)");
#endif
        return std::min(checks.Failures, 90);
    });
}

// The peers of tests/links/secret_service_peers.py, on the keyring's bus.
TRunResult Peer(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { DODEDIZ_TEST_PYTHON, DODEDIZ_SECRET_SERVICE_PEERS };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, ".");
}

// The prompts the desktop's prompter was asked for so far.
long PromptsShown()
{
    const std::string log = ReadBytes(FromEnvironment("DODEDIZ_TEST_PROMPT_LOG"));
    return static_cast<long>(std::count(log.begin(), log.end(), '\n'));
}

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "DODEDIZ_TEST_EMPTY_BUS", "DODEDIZ_TEST_SILENT_BUS", "DODEDIZ_TEST_PROMPT_LOG",
                 "DBUS_SESSION_BUS_ADDRESS" })
            ASSERT_FALSE(FromEnvironment(name).empty())
                << name << " is not set: the test runs through tests/links/secret-service-session.sh";
        ASSERT_EQ(InChild({}, [](ChildChecks&) { Clear(); }), 0);
    }

    static void Clear()
    {
        TSecretServiceStore store({});
        store.Remove(TPayPalEnvironment::Live);
        store.Remove(TPayPalEnvironment::Sandbox);
    }
};

TEST_F(SecretServiceStore, SaysAtOnceWhenNoSecretStoreAnswers)
{
    const Deadline deadline(60);
    const TempDir nowhere;
    struct Case {
        const char* name;
        std::vector<TEnvChange> env;
    };
    const Case cases[] = {
        { "no session bus at all",
            { { "DBUS_SESSION_BUS_ADDRESS", std::nullopt }, { "XDG_RUNTIME_DIR", nowhere.Path().string() } } },
        { "an address where no bus listens", { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.File("bus") } } },
        { "a session bus with no Secret Service",
            { { "DBUS_SESSION_BUS_ADDRESS", FromEnvironment("DODEDIZ_TEST_EMPTY_BUS") } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InChild(c.env,
                      [&](ChildChecks& checks) {
                          TSecretStoreOptions options;
                          options.Bound = 30s;
                          TSecretServiceStore store(options);
                          for (TOperation operation : Operations) {
                              const std::string what = std::string(c.name) + ", " + NameOf(operation);
                              const TOutcome outcome = Call(store, operation);
                              ExpectUnavailable(checks, what, outcome, TReason::Absent, 0ms, 5s);
                              checks.Expect(outcome.Message.find("session bus") != std::string::npos,
                                  what + ": says what is missing");
                          }
                      }),
            0);
    }
}

TEST_F(SecretServiceStore, GivesUpOnASilentSecretServiceAtItsBound)
{
    const Deadline deadline(60);
    EXPECT_EQ(InChild({ { "DBUS_SESSION_BUS_ADDRESS", FromEnvironment("DODEDIZ_TEST_SILENT_BUS") } },
                  [](ChildChecks& checks) {
                      TSecretStoreOptions options;
                      options.Bound = 500ms;
                      TSecretServiceStore store(options);
                      for (TOperation operation : Operations) {
                          const TOutcome outcome = Call(store, operation);
                          ExpectUnavailable(checks, NameOf(operation), outcome, TReason::Silent, 500ms, 2s);
                          checks.Expect(outcome.Message.find("0.5 seconds") != std::string::npos,
                              std::string(NameOf(operation)) + ": names the bound");
                      }
                  }),
        0);
}

TEST_F(SecretServiceStore, ALockedKeyringFailsAtOnceAndPromptsOnlyWhenAllowed)
{
    ASSERT_EQ(InChild({},
                  [](ChildChecks&) {
                      TSecretServiceStore store({});
                      store.Write(TPayPalEnvironment::Live, Marked);
                  }),
        0);
    const TRunResult locked = Peer({ "lock" });
    ASSERT_EQ(locked.ExitCode, 0) << locked.Err;

    for (const bool allowed : { false, true }) {
        for (TOperation operation : Operations) {
            const std::string what = std::string(NameOf(operation)) + (allowed ? " with" : " without") + " prompts";
            SCOPED_TRACE(what);
            const long before = PromptsShown();
            EXPECT_EQ(InChild({},
                          [&](ChildChecks& checks) {
                              TSecretStoreOptions options;
                              options.AllowUnlockPrompt = allowed;
                              options.Bound = 30s;
                              options.PromptBound = 30s;
                              TSecretServiceStore store(options);
                              // The stand-in prompter refuses: the keyring stays locked.
                              ExpectUnavailable(checks, what, Call(store, operation), TReason::Locked, 0ms, 5s);
                          }),
                0);
            EXPECT_EQ(PromptsShown() - before, allowed ? 1 : 0);
        }
    }

    const TRunResult unlocked = Peer({ "unlock" });
    ASSERT_EQ(unlocked.ExitCode, 0) << unlocked.Err;
    EXPECT_EQ(InChild({},
                  [](ChildChecks& checks) {
                      TSecretServiceStore store({});
                      const auto kept = store.Read(TPayPalEnvironment::Live);
                      checks.Expect(
                          kept && kept->ClientId == Marked.ClientId && kept->ClientSecret == Marked.ClientSecret,
                          "the entry outlived the lock");
                  }),
        0);
}

TEST_F(SecretServiceStore, ShowsOneEntryPerEnvironmentUnderALabelASellerKnows)
{
    EXPECT_EQ(InChild({},
                  [](ChildChecks&) {
                      TSecretServiceStore store({});
                      store.Write(TPayPalEnvironment::Live, { "first-live-app", "first-secret" });
                      store.Write(TPayPalEnvironment::Live, { "second-live-app", "second-secret" });
                      store.Write(TPayPalEnvironment::Sandbox, { "sandbox-app", "a-secret" });
                      store.Write(TPayPalEnvironment::Sandbox, { "sandbox-app", "its-new-secret" });
                  }),
        0);
    const TRunResult labels = Peer({ "labels" });
    ASSERT_EQ(labels.ExitCode, 0) << labels.Err;
    EXPECT_EQ(labels.Out, "Dodediz PayPal REST app (live)\nDodediz PayPal REST app (sandbox)\n");
}

} // namespace
