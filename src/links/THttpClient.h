#pragma once

#include "base/EDodedizError.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dodediz {

struct THttpRequest {
    std::string Method; // "GET", "POST", "PUT", "DELETE"
    std::string Url;
    std::vector<std::string> Headers; // "Name: value"
    std::string Body;
    // Basic authentication, for the token call only.
    std::string User;
    std::string Password;
    // The largest answer this request's operation can give; a larger one
    // is cut off and the request fails. 0: THttpOptions::MaxBody.
    std::size_t MaxBody = 0;
};

struct THttpResponse {
    long Status = 0; // 0: no answer; TransportError says why
    std::string Body;
    std::optional<std::chrono::seconds> RetryAfter;
    std::string DebugId; // PayPal-Debug-Id, which PayPal's support asks for
    std::string TransportError;
    bool TooLarge = false; // the answer was larger than its request allows: cut off
};

// The transfers were stopped by THttpClient::Abort before they ended.
class EHttpAborted : public EDodedizError {
public:
    EHttpAborted()
        : EDodedizError("stopped before PayPal had answered every call")
    {
    }
};

struct THttpOptions {
    // Transfers under way at once, each on a connection kept alive.
    int Connections = 12;
    std::chrono::milliseconds ConnectTimeout { 10000 };
    std::chrono::milliseconds CallTimeout { 60000 };
    // A larger answer is cut off and the call fails.
    std::size_t MaxBody = 32u << 20;
};

// HTTPS through libcurl, TLS always verified (the system's certificates:
// on Windows its own store, or SSL_CERT_FILE instead), no redirects
// followed, no other protocol.
class THttpClient {
public:
    explicit THttpClient(THttpOptions options = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // What to do once a request has ended: nothing (it is done) or a delay
    // after which it is sent again, as `request` then says.
    using TOnEnd = std::function<std::optional<std::chrono::milliseconds>(
        std::size_t index, THttpRequest& request, const THttpResponse& response)>;

    // Sends the requests side by side, at most Connections at once, and
    // calls `onEnd` for each on this thread as it ends. `onEnd` must not
    // start another Perform of this client: a caller that needs one (a new
    // token) collects what needs it and calls again once this one is over.
    // Fails with EHttpAborted once Abort was called.
    void Perform(std::vector<THttpRequest>& requests, const TOnEnd& onEnd);

    // One request alone.
    THttpResponse PerformOne(const THttpRequest& request);

    // From any thread: the Perform under way, and every later one, ends
    // soon with EHttpAborted; transfers under way are cut off.
    void Abort() noexcept;
    bool IsAborted() const noexcept { return FAborted.load(); }

private:
    THttpOptions FOptions;
    void* FMulti; // CURLM, kept so that connections are reused
    std::atomic<bool> FAborted { false };
    bool FPerforming = false;
};

} // namespace dodediz
