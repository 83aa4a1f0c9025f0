#pragma once

#include "base/EDodedizError.h"
#include "links/IPaymentLinksApi.h"
#include "links/PayPalEnvironment.h"
#include "links/THttpClient.h"
#include "links/TPayPalCredentials.h"

#include <chrono>
#include <string>

namespace dodediz {

// PayPal refused the client id and secret (401 or 403 to the token call).
class EPayPalRefusedCredentials : public EDodedizError {
public:
    using EDodedizError::EDodedizError;
};

struct TPayPalApiOptions {
    // "https://api-m.paypal.com", without a trailing slash.
    std::string BaseUrl;
    THttpOptions Http;
    // Sends of one call at the most, its first included, when PayPal is
    // busy (429) or fails (5xx); those that got no answer at all (refused,
    // reset, timed out) are counted apart, up to 3.
    int MaxAttempts = 6;
    // The wait before the second send; each later one waits twice as long.
    std::chrono::milliseconds FirstBackoff { 500 };
};

// PayPal's Payment Links and Buttons API over HTTPS: an OAuth 2.0 token from
// the client credentials, kept until it expires and fetched again once when
// PayPal answers 401; 429 and 5xx sent again after Retry-After or a growing
// wait; every other refusal reported with PayPal's own name, message and
// debug_id. The secret and the token never reach a message.
// https://developer.paypal.com/api/rest/authentication/
// https://developer.paypal.com/api/payment-links-buttons/v1
class TPayPalRestApi : public IPaymentLinksApi {
public:
    TPayPalRestApi(TPayPalCredentials credentials, TPayPalApiOptions options);

    // DODEDIZ_PAYPAL_API_URL, or else PayPal's API of the environment.
    static std::string BaseUrlFor(TPayPalEnvironment environment);
    // The address above, and DODEDIZ_PAYPAL_CONNECTIONS calls under way at
    // once (1 to 64; 12 when not set).
    static TPayPalApiOptions OptionsFor(TPayPalEnvironment environment);

    std::vector<TPaymentResource> ListResources() override;
    void RunCalls(std::vector<TLinkCall>& calls, const std::function<void(TLinkCall&)>& finished) override;
    void Abort() noexcept override { FHttp.Abort(); }

    // Asks PayPal for a token: whether it takes the client id and secret.
    // Fails with EPayPalRefusedCredentials naming PayPal's refusal (its
    // error, its description and the debug id), EDodedizError when PayPal
    // cannot be reached, or EHttpAborted.
    void Authenticate();

    // The JSON body of a create or replace call.
    static std::string ResourceBody(const TLinkContent& content);

private:
    // A token that has not expired, fetched when there is none. Never
    // called while a Perform of FHttp is under way.
    const std::string& Token();
    void FetchToken();
    THttpRequest ApiRequest(
        const std::string& method, const std::string& url, std::size_t maxAnswer, const std::string& body = {});
    // The request of a create, replace or delete.
    THttpRequest CallRequest(const TLinkCall& call);
    // The call's result, or why it failed, from PayPal's last answer.
    static void TakeAnswer(TLinkCall& call, const THttpResponse& response);
    // How often a call was sent again: for PayPal being busy, and for no
    // answer at all, counted apart.
    struct TSends {
        int Busy = 0;
        int Unanswered = 0;
    };
    // What to do after a call's answer: send it again after a while, or not.
    std::optional<std::chrono::milliseconds> RetryDelay(const THttpResponse& response, TSends& sends) const;

    TPayPalCredentials FCredentials;
    TPayPalApiOptions FOptions;
    THttpClient FHttp;
    std::string FToken;
    std::chrono::steady_clock::time_point FTokenExpires;
    int FTokensFetched = 0;
};

} // namespace dodediz
