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
// Sends for a call that got no answer at all (refused, reset, timed out).
constexpr int MaxTransportAttempts = 3;
// The largest answer of each operation. A list page of 100 resources is a
// few hundred kilobytes; a resource, a token or an error a few kilobytes.
constexpr std::size_t MaxListAnswer = 1u << 20;
constexpr std::size_t MaxResourceAnswer = 256u << 10;
constexpr std::size_t MaxTokenAnswer = 64u << 10;
// Deeper than any answer of PayPal's nests: refused before it is parsed, so
// parsing never holds a tower of brackets.
constexpr std::size_t MaxJsonDepth = 32;
// PayPal's details of an error shown at the most.
constexpr std::size_t MaxDetailsShown = 5;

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

// PayPal's answer as a message shows it: its status and its start.
std::string ShownAnswer(const THttpResponse& response)
{
    std::string text = PrintableText(response.Body.substr(0, 200));
    return "status " + std::to_string(response.Status) + ", " + (text.empty() ? "no body" : text)
        + (response.Body.size() > 200 ? "..." : "");
}

std::string StringField(const json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether the text nests arrays and objects no deeper than PayPal's
// answers do, read by the library's event parser, which builds nothing.
bool ShallowJson(const std::string& text)
{
    struct TDepth : nlohmann::json_sax<json> {
        std::size_t Depth = 0;
        bool Deeper() { return ++Depth <= MaxJsonDepth; }
        bool Up()
        {
            --Depth;
            return true;
        }
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return Deeper(); }
        bool key(string_t&) override { return true; }
        bool end_object() override { return Up(); }
        bool start_array(std::size_t) override { return Deeper(); }
        bool end_array() override { return Up(); }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    } depth;
    return json::sax_parse(text, &depth);
}

// The answer's JSON, or a discarded value when it is no JSON or nests
// deeper than any of PayPal's.
json ParsedAnswer(const std::string& text)
{
    if (!ShallowJson(text))
        return json(json::value_t::discarded);
    return json::parse(text, nullptr, false);
}

// PayPal's error body: name, message, debug_id, details[].issue.
// https://developer.paypal.com/api/rest/responses/
std::string PayPalError(const THttpResponse& response)
{
    if (response.TooLarge)
        return "PayPal's answer is larger than any of its API's: it was not read";
    if (response.Status == 0)
        return "no answer from PayPal: " + PrintableText(response.TransportError);
    std::string text = "PayPal answered " + std::to_string(response.Status);
    const json body = ParsedAnswer(response.Body);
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
            std::size_t shown = 0;
            for (const json& detail : *details) {
                if (shown == MaxDetailsShown) {
                    text += " and " + std::to_string(details->size() - shown) + " more";
                    break;
                }
                const std::string issue = detail.is_object() ? Shown(detail.value("issue", json()), 100) : "";
                const std::string field = detail.is_object() ? Shown(detail.value("field", json()), 100) : "";
                if (!issue.empty()) {
                    text += " [" + issue + (field.empty() ? "" : " at " + field) + "]";
                    ++shown;
                }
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
    json body = ParsedAnswer(response.Body);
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
            throw EDodedizError("cannot list the account's Payment Links: " + PayPalError(response));
        const json body = ParsedObject(response);
        // A page without its list is no empty account: nothing is believed.
        const auto items = body.find("resources");
        if (items == body.end() || !items->is_array())
            throw EDodedizError("PayPal's list of payment resources is not its API's answer (" + ShownAnswer(response)
                + "): no link was made, changed or deleted");
        if (items->size() > static_cast<std::size_t>(PageSize))
            throw EDodedizError("PayPal's list page holds " + std::to_string(items->size())
                + " payment resources, more than the " + std::to_string(PageSize)
                + " asked for: no link was made, changed or deleted");
        for (const json& item : *items) {
            if (item.is_object())
                resources.push_back(ResourceFrom(item));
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
        call.Error = PayPalError(response);
        return;
    }
    call.Done = true;
    if (call.Kind == TLinkCall::TKind::Delete)
        return;
    call.Result = ResourceFrom(ParsedAnswer(response.Body));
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
            if (auto again = RetryDelay(response, sends[i]))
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
