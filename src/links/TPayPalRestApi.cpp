#include "links/TPayPalRestApi.h"

#include "base/EDodedizError.h"
#include "base/PrintableText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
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
// Attempts for a call that got no answer at all (refused, reset, timed out).
constexpr int MaxTransportAttempts = 3;

// A text from the server, fit for one line of a message.
std::string Shown(const json& value, std::size_t maxLength = 300)
{
    if (!value.is_string())
        return {};
    std::string text = PrintableText(value.get_ref<const std::string&>());
    if (text.size() > maxLength)
        text = text.substr(0, maxLength) + "...";
    return text;
}

std::string StringField(const json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// PayPal's error body: name, message, debug_id, details[].issue.
// https://developer.paypal.com/api/rest/responses/
std::string PayPalError(const THttpResponse& response)
{
    if (response.Status == 0)
        return "no answer from PayPal: " + PrintableText(response.TransportError);
    std::string text = "PayPal answered " + std::to_string(response.Status);
    const json body = json::parse(response.Body, nullptr, false);
    if (body.is_object()) {
        if (const std::string name = Shown(body.value("name", json())); !name.empty())
            text += " " + name;
        if (const std::string message = Shown(body.value("message", json())); !message.empty())
            text += ": " + message;
        // OAuth errors: error and error_description.
        if (const std::string error = Shown(body.value("error", json())); !error.empty())
            text += " " + error;
        if (const std::string description = Shown(body.value("error_description", json())); !description.empty())
            text += ": " + description;
        if (const auto details = body.find("details"); details != body.end() && details->is_array()) {
            for (const json& detail : *details) {
                const std::string issue = Shown(detail.value("issue", json()), 100);
                const std::string field = Shown(detail.value("field", json()), 100);
                if (!issue.empty())
                    text += " [" + issue + (field.empty() ? "" : " at " + field) + "]";
            }
        }
        if (const std::string debugId = Shown(body.value("debug_id", json()), 64); !debugId.empty())
            return text + " (debug_id " + debugId + ")";
    }
    if (!response.DebugId.empty())
        text += " (debug_id " + response.DebugId + ")";
    return text;
}

TPaymentResource ResourceFrom(const json& item)
{
    TPaymentResource resource;
    resource.Id = StringField(item, "id");
    resource.PaymentLink = StringField(item, "payment_link");
    resource.Status = StringField(item, "status");
    resource.Content.ReturnUrl = StringField(item, "return_url");
    const auto lines = item.find("line_items");
    if (lines == item.end() || !lines->is_array() || lines->empty())
        return resource;
    const json& line = lines->front();
    resource.Content.Name = StringField(line, "name");
    resource.Content.ProductId = StringField(line, "product_id");
    if (const auto amount = line.find("unit_amount"); amount != line.end()) {
        resource.Content.Value = StringField(*amount, "value");
        resource.Content.Currency = StringField(*amount, "currency_code");
    }
    if (const auto shipping = line.find("collect_shipping_address"); shipping != line.end() && shipping->is_boolean())
        resource.Content.CollectShipping = shipping->get<bool>();
    return resource;
}

json ParsedObject(const THttpResponse& response)
{
    json body = json::parse(response.Body, nullptr, false);
    if (!body.is_object())
        throw EDodedizError("PayPal's answer is not the JSON object its API gives");
    return body;
}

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
    std::vector<THttpRequest> one { std::move(request) };
    THttpResponse response;
    int attempt = 0;
    FHttp.Perform(one, [&](std::size_t, THttpRequest&, const THttpResponse& answer) {
        response = answer;
        return RetryDelay(answer, ++attempt);
    });
    if (response.Status == 0)
        throw EDodedizError("cannot reach PayPal at " + PrintableText(FOptions.BaseUrl) + ": "
            + PrintableText(response.TransportError));
    if (response.Status == 401 || response.Status == 403)
        throw EPayPalRefusedCredentials(
            "PayPal refused the client id and secret from " + FCredentials.Source + " (" + PayPalError(response) + ")");
    if (!Ok(response.Status))
        throw EDodedizError("no access token: " + PayPalError(response));
    const json body = ParsedObject(response);
    FToken = StringField(body, "access_token");
    if (FToken.empty() || FToken.size() > 8192 || FToken.find_first_of("\r\n") != std::string::npos)
        throw EDodedizError("PayPal's token answer holds no usable access_token");
    long long seconds = 0;
    if (const auto it = body.find("expires_in"); it != body.end() && it->is_number_integer())
        seconds = it->get<long long>();
    seconds = std::clamp<long long>(seconds, 0, 24LL * 3600);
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

THttpRequest TPayPalRestApi::ApiRequest(const std::string& method, const std::string& url, const std::string& body)
{
    THttpRequest request;
    request.Method = method;
    request.Url = url;
    request.Body = body;
    request.Headers = { "Accept: application/json", "Authorization: Bearer " + Token() };
    if (!body.empty())
        request.Headers.emplace_back("Content-Type: application/json");
    return request;
}

std::optional<TMs> TPayPalRestApi::RetryDelay(const THttpResponse& response, int attempt) const
{
    const bool busy = response.Status == 429 || response.Status >= 500;
    if (response.Status == 0 ? attempt >= MaxTransportAttempts : (!busy || attempt >= FOptions.MaxAttempts))
        return std::nullopt;
    if (response.RetryAfter)
        return std::chrono::duration_cast<TMs>(*response.RetryAfter);
    return FOptions.FirstBackoff * (1 << std::min(attempt - 1, 4));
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
            std::vector<THttpRequest> one { ApiRequest("GET", url) };
            int attempt = 0;
            FHttp.Perform(one, [&](std::size_t, THttpRequest&, const THttpResponse& answer) -> std::optional<TMs> {
                response = answer;
                if (answer.Status == 401)
                    return std::nullopt;
                return RetryDelay(answer, ++attempt);
            });
            if (response.Status != 401 || renewals > 0)
                break;
            FToken.clear();
        }
        if (!Ok(response.Status))
            throw EDodedizError("cannot list the account's Payment Links: " + PayPalError(response));
        const json body = ParsedObject(response);
        if (const auto items = body.find("resources"); items != body.end() && items->is_array()) {
            for (const json& item : *items) {
                if (item.is_object())
                    resources.push_back(ResourceFrom(item));
            }
        }
        // The next page as the answer's HATEOAS links name it, but only on
        // the same server: the token never goes anywhere else.
        url.clear();
        if (const auto links = body.find("links"); links != body.end() && links->is_array()) {
            for (const json& link : *links) {
                if (StringField(link, "rel") != "next")
                    continue;
                std::string href = StringField(link, "href");
                if (href.rfind('/', 0) == 0 && href.rfind("//", 0) != 0)
                    href.insert(0, FOptions.BaseUrl);
                if (href.rfind(FOptions.BaseUrl + "/", 0) != 0)
                    throw EDodedizError("PayPal's list names a next page on another server: it is not followed");
                url = href;
            }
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
        THttpRequest request = ApiRequest("POST", base, ResourceBody(call.Content));
        // Sent again after a timeout or a kill, the same id makes no second
        // link (PayPal keeps the ids for 6 hours).
        request.Headers.push_back("PayPal-Request-Id: " + call.RequestId);
        return request;
    }
    case TLinkCall::TKind::Replace:
        return ApiRequest("PUT", base + "/" + call.ResourceId, ResourceBody(call.Content));
    case TLinkCall::TKind::Delete:
        break;
    }
    return ApiRequest("DELETE", base + "/" + call.ResourceId);
}

void TPayPalRestApi::TakeAnswer(TLinkCall& call, const THttpResponse& response)
{
    if (!Ok(response.Status) && !(call.Kind == TLinkCall::TKind::Delete && response.Status == 404)) {
        call.Error = PayPalError(response);
        return;
    }
    call.Done = true;
    if (call.Kind == TLinkCall::TKind::Delete)
        return;
    call.Result = ResourceFrom(json::parse(response.Body, nullptr, false));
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
    std::vector<int> attempts(calls.size(), 0);
    // Rounds: the calls that PayPal answers 401 wait for the round's end,
    // a new token is fetched between rounds, and they go again. Each round
    // ends a call at least, or a token just fetched is refused for all.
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
            if (auto again = RetryDelay(response, ++attempts[i]))
                return again;
            TakeAnswer(call, response);
            finished(call);
            return std::nullopt;
        });
        if (unauthorized.empty())
            break;
        if (freshToken && unauthorized.size() == pending.size())
            throw EDodedizError("PayPal refused the access token it had just given for the client id from "
                + FCredentials.Source + " (" + PayPalError(refusal) + ")");
        std::sort(unauthorized.begin(), unauthorized.end());
        pending = std::move(unauthorized);
        FToken.clear();
    }
}

} // namespace dodediz
