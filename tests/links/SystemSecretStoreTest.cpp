// The system's secret store as the program gets it: on Linux a throwaway
// GNOME Keyring (tests/links/secret-service-session.sh runs these cases),
// on Windows the Credential Manager of Wine's own prefix.

#include "links/ISecretStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace dodediz;

namespace {

constexpr TPayPalEnvironment Environments[] = { TPayPalEnvironment::Live, TPayPalEnvironment::Sandbox };

// Names the entry that an operation on the given environment must leave alone.
TPayPalEnvironment Other(TPayPalEnvironment environment)
{
    return environment == TPayPalEnvironment::Live ? TPayPalEnvironment::Sandbox : TPayPalEnvironment::Live;
}

// Gives failures a readable text and doubles as a check: a stored pair starts with a brace, so it
// cannot be mistaken for "nothing", even when both of its strings are empty.
std::string Shown(const std::optional<TStoredCredentials>& credentials)
{
    return credentials ? "{" + credentials->ClientId + ", " + credentials->ClientSecret + "}" : "nothing";
}

// An absent entry counts as different, and the test of got comes first so that an empty optional
// is never dereferenced.
bool Same(const std::optional<TStoredCredentials>& got, const TStoredCredentials& expected)
{
    return got && got->ClientId == expected.ClientId && got->ClientSecret == expected.ClientSecret;
}

// Every case starts and ends with no entry of ours in the store.
class SystemSecretStore : public ::testing::Test {
protected:
    // Clearing beforehand matters as much as clearing afterwards: the store outlives the process,
    // and a run that was broken off may have left entries behind.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    void Clear()
    {
        // The result of Remove is ignored, since false only means there was no entry to remove.
        for (TPayPalEnvironment environment : Environments)
            FStore->Remove(environment);
    }

    std::unique_ptr<ISecretStore> FStore = MakeSystemSecretStore();
};

TEST_F(SystemSecretStore, KeepsEachEnvironmentApartAndGivesBackTheBytesItWasGiven)
{
    struct Case {
        const char* name;
        TStoredCredentials live;
        TStoredCredentials sandbox;
    };
    // The store must neither trim nor split: a line break inside a secret and spaces at its ends
    // have to come back as they were. In the escaped strings a hex escape runs on through any hex
    // digit, so the character after one must not be 0-9 or a-f unless it belongs to the escape.
    const Case cases[] = {
        // Made up, in the shape PayPal gives: long runs of letters, digits,
        // '-' and '_'.
        { "a REST app's usual credentials",
            { "AFakeLiveClientId-0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY",
                "EFakeLiveSecret-0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" },
            { "AFakeSandboxClientId-0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV",
                "EFakeSandboxSecret-0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVW" } },
        { "text beyond ASCII", { "client-\xc3\xa9t\xc3\xa9", "secret \xe2\x9c\x93 with spaces" },
            { "client-\xc3\xbcml\xc3\xa4ut", "s\xc3\xa9" } },
        { "a secret with a line break and padding", { "live-id", "first line\nsecond==" },
            { "sandbox-id", " leading and trailing " } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entries are written before either is read. A store with one shared slot would then
        // give the sandbox pair for Live and fail. Nothing is cleared between cases, so the later
        // ones also write over existing entries.
        FStore->Write(TPayPalEnvironment::Live, c.live);
        FStore->Write(TPayPalEnvironment::Sandbox, c.sandbox);
        const auto live = FStore->Read(TPayPalEnvironment::Live);
        const auto sandbox = FStore->Read(TPayPalEnvironment::Sandbox);
        EXPECT_TRUE(Same(live, c.live)) << Shown(live);
        EXPECT_TRUE(Same(sandbox, c.sandbox)) << Shown(sandbox);
    }
}

TEST_F(SystemSecretStore, ReplacesAnEntryAndRemovesItOnceLeavingTheOtherEnvironment)
{
    for (TPayPalEnvironment environment : Environments) {
        SCOPED_TRACE(EnvironmentName(environment));
        const TStoredCredentials other { "other-id", "other-secret" };
        // Written first, so that it is present through all the writes and both removals below and
        // can be checked at the end.
        FStore->Write(Other(environment), other);
        // A new secret for the same app, then another app altogether.
        const TStoredCredentials writes[]
            = { { "first-id", "first-secret" }, { "first-id", "renewed-secret" }, { "second-id", "second-secret" } };
        // The second write changes the secret alone and the third changes the id too. Reading must
        // give the latest pair each time, so a store that added an entry per client id instead of
        // replacing would risk returning an old one.
        for (const auto& written : writes) {
            FStore->Write(environment, written);
            const auto got = FStore->Read(environment);
            EXPECT_TRUE(Same(got, written)) << "after writing " << written.ClientId << ": " << Shown(got);
        }
        // Remove tells whether there was something to remove: true the first time, false the
        // second, with the read between them showing that the entry is gone.
        EXPECT_TRUE(FStore->Remove(environment));
        EXPECT_EQ(Shown(FStore->Read(environment)), "nothing");
        EXPECT_FALSE(FStore->Remove(environment));
        const auto kept = FStore->Read(Other(environment));
        EXPECT_TRUE(Same(kept, other)) << Shown(kept);
        // The next pass swaps the two roles and should begin with an empty store, not with this
        // pass's other-id.
        Clear();
    }
}

TEST_F(SystemSecretStore, HasNothingForAnEnvironmentNeverWritten)
{
    for (TPayPalEnvironment environment : Environments) {
        SCOPED_TRACE(EnvironmentName(environment));
        EXPECT_EQ(Shown(FStore->Read(environment)), "nothing");
        EXPECT_FALSE(FStore->Remove(environment));
        // With the other environment filled, a read must still find nothing: falling back to the
        // other site's credentials would be an error.
        FStore->Write(Other(environment), { "the-other-id", "the-other-secret" });
        EXPECT_EQ(Shown(FStore->Read(environment)), "nothing");
        Clear();
    }
}

} // namespace
