#include "links/TPayPalRestApi.h"

#include "links/PayPalAnswers.h"

#include "base/EDodedizError.h"
#include "base/PrintableText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

namespace dodediz {

namespace {

using nlohmann::json;
using TMs = std::chrono::milliseconds;

constexpr const char* LiveUrl = "https://api-m.paypal.com";
constexpr const char* SandboxUrl = "https://api-m.sandbox.paypal.com";
constexpr const char* ResourcesPath = "/v1/checkout/payment-resources";
// The list's largest page (1 to 100):
// https://developer.paypal.com/api/payment-links-buttons/v1/payment-resources-get-list
constexpr int PageSize = 100;
// More than any account has; a server that keeps naming a next page is not
// followed for ever.
constexpr std::size_t MaxPages = 100000;
// Sends for a call that got no answer at all (refused, reset, timed out).
constexpr int MaxTransportAttempts = 3;
// The largest answer of each operation. A list page of 100 resources is a
// few hundred kilobytes; a resource, a token or an error a few kilobytes.
constexpr std::size_t MaxListAnswer = 1u << 20;
constexpr std::size_t MaxResourceAnswer = 256u << 10;
constexpr std::size_t MaxTokenAnswer = 64u << 10;

bool Ok(long status)
{
    return status >= 200 && status < 300;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

TPayPalRestApi::TPayPalRestApi(TPayPalCredentials credentials, TPayPalApiOptions options)
    : FCredentials(std::move(credentials))
    , FOptions(std::move(options))
    , FHttp(FOptions.Http)
{
    while (!FOptions.BaseUrl.empty() && FOptions.BaseUrl.back() == '/')
        FOptions.BaseUrl.pop_back();
    if (FOptions.BaseUrl.rfind("https://", 0) != 0)
        throw EDodedizError("the PayPal API address \"" + PrintableText(FOptions.BaseUrl)
            + "\" is not an https:// address: the credentials are only ever sent over verified TLS");
}

std::string TPayPalRestApi::BaseUrlFor(TPayPalEnvironment environment)
{
    if (std::string url = Environment("DODEDIZ_PAYPAL_API_URL"); !url.empty())
        return url;
    return environment == TPayPalEnvironment::Sandbox ? SandboxUrl : LiveUrl;
}

TPayPalApiOptions TPayPalRestApi::OptionsFor(TPayPalEnvironment environment)
{
    TPayPalApiOptions options;
    options.BaseUrl = BaseUrlFor(environment);
    const std::string text = Environment("DODEDIZ_PAYPAL_CONNECTIONS");
    int wanted = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wanted);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && wanted >= 1 && wanted <= 64)
        options.Http.Connections = wanted;
    return options;
}

void TPayPalRestApi::FetchToken()
{
    // https://developer.paypal.com/api/rest/authentication/
    THttpRequest request;
    request.Method = "POST";
    request.Url = FOptions.BaseUrl + "/v1/oauth2/token";
    request.Headers = { "Accept: application/json", "Content-Type: application/x-www-form-urlencoded" };
    request.Body = "grant_type=client_credentials";
    request.User = FCredentials.ClientId;
    request.Password = FCredentials.ClientSecret;
    request.MaxBody = MaxTokenAnswer;
    std::vector<THttpRequest> one { std::move(request) };
    THttpResponse response;
    TSends sends;
    FHttp.Perform(one, [&](std::size_t, THttpRequest&, const THttpResponse& answer) {
        response = answer;
        return RetryDelay(answer, sends);
    });
    if (response.Status == 0)
        throw EDodedizError("cannot reach PayPal at " + PrintableText(FOptions.BaseUrl) + ": "
            + PrintableText(response.TransportError));
    if (response.Status == 401 || response.Status == 403)
        throw EPayPalRefusedCredentials("PayPal refused the client id and secret from " + FCredentials.Source + " ("
            + PayPalErrorText(response) + ")");
    if (!Ok(response.Status))
        throw EDodedizError("no access token: " + PayPalErrorText(response));
    TTokenAnswer answer = ReadTokenAnswer(response.Body);
    FToken = std::move(answer.Token);
    const long long seconds = answer.ExpiresIn.count();
    // Given up a little before PayPal does, so no call carries a token that
    // expires on the way.
    const long long margin = std::min<long long>(60, seconds / 10);
    FTokenExpires = std::chrono::steady_clock::now() + std::chrono::seconds(seconds - margin);
    ++FTokensFetched;
}

void TPayPalRestApi::Authenticate()
{
    FToken.clear();
    FetchToken();
}

const std::string& TPayPalRestApi::Token()
{
    if (FToken.empty() || std::chrono::steady_clock::now() >= FTokenExpires)
        FetchToken();
    return FToken;
}

THttpRequest TPayPalRestApi::ApiRequest(
    const std::string& method, const std::string& url, std::size_t maxAnswer, const std::string& body)
{
    THttpRequest request;
    request.Method = method;
    request.Url = url;
    request.Body = body;
    request.MaxBody = maxAnswer;
    request.Headers = { "Accept: application/json", "Authorization: Bearer " + Token() };
    if (!body.empty())
        request.Headers.emplace_back("Content-Type: application/json");
    return request;
}

std::optional<TMs> TPayPalRestApi::RetryDelay(const THttpResponse& response, TSends& sends) const
{
    // An answer too large is no passing fault: it is not asked for again.
    const bool unanswered = response.Status == 0 && !response.TooLarge;
    const bool busy = response.Status == 429 || response.Status >= 500;
    if (!unanswered && !busy)
        return std::nullopt;
    int& sent = unanswered ? sends.Unanswered : sends.Busy;
    ++sent;
    if (sent >= (unanswered ? MaxTransportAttempts : FOptions.MaxAttempts))
        return std::nullopt;
    if (response.RetryAfter)
        return std::chrono::duration_cast<TMs>(*response.RetryAfter);
    return FOptions.FirstBackoff * (1 << std::min(sends.Busy + sends.Unanswered - 1, 4));
}

std::vector<TPaymentResource> TPayPalRestApi::ListResources()
{
    std::vector<TPaymentResource> resources;
    std::set<std::string> seen;
    std::string url = FOptions.BaseUrl + ResourcesPath + "?page_size=" + std::to_string(PageSize);
    for (std::size_t page = 0; !url.empty(); ++page) {
        if (page == MaxPages || !seen.insert(url).second)
            throw EDodedizError("PayPal's list of payment resources does not end");
        THttpResponse response;
        // A token PayPal no longer takes is fetched again once, between
        // two sends: never from inside the transfer loop.
        for (int renewals = 0;; ++renewals) {
            std::vector<THttpRequest> one { ApiRequest("GET", url, MaxListAnswer) };
            TSends sends;
            FHttp.Perform(one, [&](std::size_t, THttpRequest&, const THttpResponse& answer) -> std::optional<TMs> {
                response = answer;
                if (answer.Status == 401)
                    return std::nullopt;
                return RetryDelay(answer, sends);
            });
            if (response.Status != 401 || renewals > 0)
                break;
            FToken.clear();
        }
        if (!Ok(response.Status))
            throw EDodedizError("cannot list the account's Payment Links: " + PayPalErrorText(response));
        TListPage listed = ReadListPage(response, PageSize);
        std::move(listed.Resources.begin(), listed.Resources.end(), std::back_inserter(resources));
        // The next page as the answer's HATEOAS links name it, but only on
        // the same server: the token never goes anywhere else.
        url.clear();
        if (!listed.Next.empty()) {
            std::string href = std::move(listed.Next);
            if (href.rfind('/', 0) == 0 && href.rfind("//", 0) != 0)
                href.insert(0, FOptions.BaseUrl);
            if (href.rfind(FOptions.BaseUrl + "/", 0) != 0)
                throw EDodedizError("PayPal's list names a next page on another server: it is not followed");
            url = href;
        }
    }
    return resources;
}

std::string TPayPalRestApi::ResourceBody(const TLinkContent& content)
{
    // https://developer.paypal.com/api/payment-links-buttons/v1/payment-resources-post
    json line = {
        { "name", content.Name },
        { "product_id", content.ProductId },
        { "unit_amount", { { "currency_code", content.Currency }, { "value", content.Value } } },
        { "collect_shipping_address", content.CollectShipping },
    };
    json body = {
        { "integration_mode", "LINK" },
        { "type", "BUY_NOW" },
        { "reusable", "MULTIPLE" },
        { "line_items", json::array({ line }) },
    };
    if (!content.ReturnUrl.empty())
        body["return_url"] = content.ReturnUrl;
    return body.dump();
}

THttpRequest TPayPalRestApi::CallRequest(const TLinkCall& call)
{
    const std::string base = FOptions.BaseUrl + ResourcesPath;
    switch (call.Kind) {
    case TLinkCall::TKind::Create: {
        THttpRequest request = ApiRequest("POST", base, MaxResourceAnswer, ResourceBody(call.Content));
        // Sent again after a timeout or a kill, the same id makes no second
        // link (PayPal keeps the ids for 6 hours).
        request.Headers.push_back("PayPal-Request-Id: " + call.RequestId);
        return request;
    }
    case TLinkCall::TKind::Replace:
        return ApiRequest("PUT", base + "/" + call.ResourceId, MaxResourceAnswer, ResourceBody(call.Content));
    case TLinkCall::TKind::Delete:
        break;
    }
    return ApiRequest("DELETE", base + "/" + call.ResourceId, MaxTokenAnswer);
}

void TPayPalRestApi::TakeAnswer(TLinkCall& call, const THttpResponse& response)
{
    if (!Ok(response.Status) && !(call.Kind == TLinkCall::TKind::Delete && response.Status == 404)) {
        call.Error = PayPalErrorText(response);
        return;
    }
    call.Done = true;
    if (call.Kind == TLinkCall::TKind::Delete)
        return;
    call.Result = ReadResourceAnswer(response.Body);
    if (call.Kind == TLinkCall::TKind::Replace && call.Result.Id.empty()) {
        // A replace may answer without a body: what was sent holds.
        call.Result.Id = call.ResourceId;
        call.Result.Content = call.Content;
    }
    if (call.Result.Id.empty()) {
        call.Done = false;
        call.Error = "PayPal's answer names no payment resource";
    }
}

void TPayPalRestApi::RunCalls(std::vector<TLinkCall>& calls, const std::function<void(TLinkCall&)>& finished)
{
    std::vector<std::size_t> pending(calls.size());
    for (std::size_t i = 0; i < pending.size(); ++i)
        pending[i] = i;
    std::vector<TSends> sends(calls.size());
    // Rounds: the calls that PayPal answers 401 wait for the round's end,
    // a new token is fetched between rounds, and they go again. A token just
    // fetched may yet be revoked before the round's first answer; two in a
    // row refused for every call mean PayPal takes none of ours.
    int refusedFreshTokens = 0;
    while (!pending.empty()) {
        const int tokensBefore = FTokensFetched;
        Token();
        const bool freshToken = FTokensFetched != tokensBefore;
        std::vector<THttpRequest> requests;
        requests.reserve(pending.size());
        for (const std::size_t i : pending)
            requests.push_back(CallRequest(calls[i]));
        std::vector<std::size_t> unauthorized;
        THttpResponse refusal;
        FHttp.Perform(requests, [&](std::size_t k, THttpRequest&, const THttpResponse& response) -> std::optional<TMs> {
            const std::size_t i = pending[k];
            TLinkCall& call = calls[i];
            if (response.Status == 401) {
                unauthorized.push_back(i);
                refusal = response;
                return std::nullopt;
            }
            if (auto again = RetryDelay(response, sends[i]))
                return again;
            TakeAnswer(call, response);
            finished(call);
            return std::nullopt;
        });
        if (unauthorized.empty())
            break;
        refusedFreshTokens = freshToken && unauthorized.size() == pending.size() ? refusedFreshTokens + 1 : 0;
        if (refusedFreshTokens == 2)
            throw EDodedizError("PayPal refused the access tokens it had just given for the client id from "
                + FCredentials.Source + " (" + PayPalErrorText(refusal) + ")");
        std::sort(unauthorized.begin(), unauthorized.end());
        pending = std::move(unauthorized);
        FToken.clear();
    }
}

} // namespace dodediz
