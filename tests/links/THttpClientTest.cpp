// The HTTPS client against a local server that breaks its answers: an
// answer cut short, one that drips, one reset halfway, one too large; the
// client's own rules (no re-entry, a stop from another thread, retries as
// the caller asks).
#include "links/THttpClient.h"

#include "TStandInPayPalApi.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dodediz::test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class HttpClient : public ::testing::Test {
protected:
    // Carries no token, so an undisturbed server answers 401. The tests take that status as the
    // sign that a request went through to a complete answer.
    THttpRequest Request() const
    {
        THttpRequest request;
        request.Method = "GET";
        request.Url = FServer.Url() + "/v1/checkout/payment-resources";
        return request;
    }

    // The requests sent once each; what each ended with.
    std::vector<THttpResponse> Perform(THttpClient& client, std::vector<THttpRequest> requests)
    {
        // The callback returns an empty optional, which asks for no further send, so each index
        // must be reported exactly once. Counting the ends catches a request that is lost as well
        // as one reported twice. The requests are taken by value because the client hands them to
        // the callback as changeable.
        std::vector<THttpResponse> ended(requests.size());
        std::vector<int> ends(requests.size(), 0);
        client.Perform(requests, [&](std::size_t i, THttpRequest&, const THttpResponse& response) {
            ended[i] = response;
            ++ends[i];
            return std::optional<std::chrono::milliseconds>();
        });
        for (std::size_t i = 0; i < ends.size(); ++i)
            EXPECT_EQ(ends[i], 1) << "request " << i << " ended once";
        return ended;
    }

    TempDir FDir;
    TStandInPayPalApi FServer { FDir.Path().string() };
    // Comes last because it needs the running server's CA file. It is in place before a test body
    // makes its client, so the server's certificate can be verified.
    TScopedEnvironment FTrust { { { "SSL_CERT_FILE", FServer.CaFile() } } };
};

TEST_F(HttpClient, AnAnswerCutShortDrippingResetOrTooLargeEndsItsRequestWithTheReason)
{
    // An empty reason matches any text, since find of an empty string gives 0; for those cases
    // only the check for a non-empty error counts. maxBody also decides whether TooLarge is
    // expected.
    struct Case {
        const char* name;
        const char* fault;
        std::size_t maxBody;
        const char* reason; // a part of the transport error
    };
    const Case cases[] = {
        { "cut short", R"({"cut_body": 10})", 0, "" },
        { "reset halfway", R"({"reset_body": 10})", 0, "" },
        { "dripping past the call's time", R"({"drip_ms": 100})", 0, "" },
        { "larger than its request allows", R"({"status": 200, "raw": ["0", 5000]})", 4096,
            "larger than any PayPal gives" },
    };
    THttpOptions options;
    // Ends the dripping answer, which would otherwise keep the call alive as long as bytes arrive.
    // It lies well under the 5 seconds allowed below.
    options.CallTimeout = 1500ms;
    THttpClient client(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a list of one fault, for example {"faults": [{"cut_body": 10}]}. The one request
        // uses it up, so the next case starts with a server that behaves.
        FServer.Control(std::string(R"({"faults": [)") + c.fault + "]}");
        THttpRequest request = Request();
        request.MaxBody = c.maxBody;
        const auto start = TClock::now();
        const THttpResponse response = Perform(client, { request }).at(0);
        EXPECT_LT(TClock::now() - start, 5s);
        // The status must be 0 even where the server had begun a proper answer, as with the 200 of
        // the oversized one. A caller that looks at the status alone can then not take half a body
        // for a success.
        EXPECT_EQ(response.Status, 0);
        EXPECT_FALSE(response.TransportError.empty());
        EXPECT_NE(response.TransportError.find(c.reason), std::string::npos) << response.TransportError;
        EXPECT_EQ(response.TooLarge, c.maxBody != 0);
    }
    // The client goes on: the next request is answered (PayPal's 401 for
    // no token).
    EXPECT_EQ(Perform(client, { Request() }).at(0).Status, 401);
}

TEST_F(HttpClient, RequestsRunSideBySideAndAreSentAgainWhenTheCallerAsks)
{
    // One after another, eight calls of 200 ms would take 1600 ms and miss the 1500 ms bound
    // below. Side by side, the first round and the repeat need little more than 400 ms.
    FServer.Control(R"({"delay_ms": 200, "faults": [{"status": 503}, {"status": 503}]})");
    THttpOptions options;
    options.Connections = 8;
    THttpClient client(options);
    std::vector<THttpRequest> requests(8, Request());
    std::vector<int> sends(requests.size(), 0);
    std::vector<long> last(requests.size(), 0);
    const auto start = TClock::now();
    client.Perform(requests, [&](std::size_t i, THttpRequest&, const THttpResponse& response) {
        ++sends[i];
        last[i] = response.Status;
        // Returning a duration asks for another send, and nullopt ends the request. Because last
        // is overwritten at each answer, it finally holds the 401 that follows a 503.
        return response.Status == 503 ? std::optional(10ms) : std::nullopt;
    });
    // Eight calls of 200 ms side by side, two sent again once.
    EXPECT_LT(TClock::now() - start, 1500ms);
    int again = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(last[i], 401) << i;
        // Which requests meet the two faults depends on their arrival, so the extra sends are
        // added up over all of them: ten sends for eight requests give 2.
        again += sends[i] - 1;
    }
    EXPECT_EQ(again, 2);
}

TEST_F(HttpClient, AStopFromAnotherThreadEndsTheTransfersAndACallbackCannotReenter)
{
    // Longer than the 2 seconds allowed below, so waiting for the answers cannot pass; the
    // transfers have to be ended by Abort.
    FServer.Control(R"({"delay_ms": 5000})");
    THttpClient client;
    std::vector<THttpRequest> requests(3, Request());
    // Whenever the stop comes, before the transfers or while they wait,
    // they end.
    std::thread stopper([&client] {
        std::this_thread::sleep_for(200ms);
        client.Abort();
    });
    const auto start = TClock::now();
    EXPECT_THROW(client.Perform(requests,
                     [](std::size_t, THttpRequest&, const THttpResponse&) {
                         return std::optional<std::chrono::milliseconds>();
                     }),
        EHttpAborted);
    // The thread holds a reference to client and has to finish before client goes away; destroying
    // a thread that was not joined would also terminate the program. EXPECT_THROW carries on after
    // a failure, so this line is reached either way.
    stopper.join();
    EXPECT_LT(TClock::now() - start, 2s);
    EXPECT_TRUE(client.IsAborted());

    FServer.Control(R"({"delay_ms": 0})");
    // A new client, because the first one stays aborted, as the check above shows.
    THttpClient other;
    std::vector<THttpRequest> one { Request() };
    std::string inner;
    other.Perform(one, [&](std::size_t, THttpRequest&, const THttpResponse&) {
        // The exception is caught inside the callback, so it does not pass through the client's
        // own running Perform. If nothing is thrown, inner stays empty and the comparison fails.
        // The expected text names Perform although PerformOne is called, so the ban holds for
        // both.
        try {
            other.PerformOne(Request());
        } catch (const std::logic_error& error) {
            inner = error.what();
        }
        return std::optional<std::chrono::milliseconds>();
    });
    EXPECT_EQ(inner, "THttpClient::Perform called from its own callback");
}

} // namespace
} // namespace dodediz::test
