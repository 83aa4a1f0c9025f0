/*
 * Turns response bodies into plain structs, or into one line of error text. Bodies reach their
 * readers through ParsedAnswer, which measures the nesting in a first pass and builds a tree only
 * in a second. Bad JSON does not throw there: it comes back as a discarded value, and each reader
 * decides what that means. The token and list readers throw, ReadResourceAnswer gives a resource
 * with an empty Id, and PayPalErrorText makes do with the status. No state is kept between calls.
 */
#include "links/PayPalAnswers.h"

#include "base/EDodedizError.h"
#include "base/PrintableText.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace dodediz {

namespace {

using nlohmann::json;

// Deeper than any answer of PayPal's nests: refused before it is parsed, so
// parsing never holds a tower of brackets.
constexpr std::size_t MaxJsonDepth = 32;
// PayPal's details of an error shown at the most.
constexpr std::size_t MaxDetailsShown = 5;

// A text from the server, fit for one line of a message.
std::string Shown(const json& value, std::size_t maxLength = 300)
{
    // A missing or non-string value becomes an empty text, which PayPalErrorText takes as "leave
    // this part out".
    if (!value.is_string())
        return {};
    // The limit counts bytes of the cleaned text, and the dots come on top: 400 cleaned bytes with
    // a limit of 300 come out as 303.
    std::string text = PrintableText(value.get_ref<const std::string&>());
    if (text.size() > maxLength)
        text = text.substr(0, maxLength) + "...";
    return text;
}

// PayPal's answer as a message shows it: its status and its start.
std::string ShownAnswer(const THttpResponse& response)
{
    // Cut before it is cleaned, so a large body costs no more than its first 200 bytes. The dots
    // below go by the raw size: a body of exactly 200 bytes gets none.
    std::string text = PrintableText(response.Body.substr(0, 200));
    return "status " + std::to_string(response.Status) + ", " + (text.empty() ? "no body" : text)
        + (response.Body.size() > 200 ? "..." : "");
}

// A field that is absent and one of the wrong type look the same to the caller: both are empty,
// and neither throws. The object check also covers a discarded value.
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
    // When a handler returns false, sax_parse stops there and returns false itself, so the rest of
    // a text that is too deep is not read.
    struct TDepth : nlohmann::json_sax<json> {
        std::size_t Depth = 0;
        // Counts first, then compares: the 32nd open bracket still passes, the 33rd ends the
        // parse.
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
        // Malformed text ends as false too, so ShallowJson does not tell "too deep" from "no
        // JSON".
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
    // The last argument turns exceptions off: a failed parse gives a discarded value as well, so
    // callers have one case to test.
    return json::parse(text, nullptr, false);
}

// Takes what it finds and leaves the rest at its defaults; only the first line item is read.
TPaymentResource ResourceFrom(const json& item)
{
    TPaymentResource resource;
    resource.Id = StringField(item, "id");
    resource.PaymentLink = StringField(item, "payment_link");
    resource.Status = StringField(item, "status");
    resource.Content.ReturnUrl = StringField(item, "return_url");
    // On a value that is no object, find gives end(), so such an item leaves here with its fields
    // empty.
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
    // get<bool> throws on any other type, so the type is tested first; a "true" sent as a string
    // leaves the flag false.
    if (const auto shipping = line.find("collect_shipping_address"); shipping != line.end() && shipping->is_boolean())
        resource.Content.CollectShipping = shipping->get<bool>();
    return resource;
}

// Refuses arrays, plain values and discarded JSON alike, so the caller may look up fields without
// testing the type again.
json ParsedObject(const THttpResponse& response)
{
    json body = ParsedAnswer(response.Body);
    if (!body.is_object())
        throw EDodedizError("PayPal's answer is not the JSON object its API gives");
    return body;
}

} // namespace

// Builds the line piece by piece and skips what is empty. Status 400 with name X, message Y and
// one detail of issue A at field B gives "PayPal answered 400 X: Y [A at B]".
std::string PayPalErrorText(const THttpResponse& response)
{
    // Tested before the status: THttpClient sets a too large answer's status to 0 as well, and it
    // would otherwise read as no answer.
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
                // Reached only when a further detail follows the fifth shown: seven details with
                // issues give five and "and 2 more", exactly five give no such ending.
                if (shown == MaxDetailsShown) {
                    text += " and " + std::to_string(details->size() - shown) + " more";
                    break;
                }
                const std::string issue = detail.is_object() ? Shown(detail.value("issue", json()), 100) : "";
                const std::string field = detail.is_object() ? Shown(detail.value("field", json()), 100) : "";
                // A detail without an issue adds nothing and takes none of the five places.
                if (!issue.empty()) {
                    text += " [" + issue + (field.empty() ? "" : " at " + field) + "]";
                    ++shown;
                }
            }
        }
        // The body's debug id wins; the one from the response header, added below, serves when the
        // body is no JSON or names none.
        if (const std::string debugId = Shown(body.value("debug_id", json()), 64); !debugId.empty())
            return text + " (debug_id " + debugId + ")";
    }
    if (!response.DebugId.empty())
        text += " (debug_id " + response.DebugId + ")";
    return text;
}

TTokenAnswer ReadTokenAnswer(const std::string& body)
{
    const json answer = ParsedAnswer(body);
    TTokenAnswer token;
    token.Token = StringField(answer, "access_token");
    // Bad JSON ends here too, as an empty token. A line break within a header value would begin
    // another header line, so a token that holds one is refused.
    if (token.Token.empty() || token.Token.size() > 8192 || token.Token.find_first_of("\r\n") != std::string::npos)
        throw EDodedizError("PayPal's token answer holds no usable access_token");
    long long seconds = 0;
    if (const auto it = answer.find("expires_in"); it != answer.end() && it->is_number_integer())
        seconds = it->get<long long>();
    // A missing or non-integer lifetime counts as 0 seconds, a negative one is raised to 0, and
    // 100000 is cut to 86400.
    token.ExpiresIn = std::chrono::seconds(std::clamp<long long>(seconds, 0, 24LL * 3600));
    return token;
}

TListPage ReadListPage(const THttpResponse& response, std::size_t maxResources)
{
    const json body = ParsedObject(response);
    // A page without its list is no empty account: nothing is believed.
    const auto items = body.find("resources");
    if (items == body.end() || !items->is_array())
        throw EDodedizError("PayPal's list of payment resources is not its API's answer (" + ShownAnswer(response)
            + "): no link was made, changed or deleted");
    // Counts the raw entries, before those that are no objects are dropped below.
    if (items->size() > maxResources)
        throw EDodedizError("PayPal's list page holds " + std::to_string(items->size())
            + " payment resources, more than the " + std::to_string(maxResources)
            + " asked for: no link was made, changed or deleted");
    TListPage page;
    for (const json& item : *items) {
        if (item.is_object())
            page.Resources.push_back(ResourceFrom(item));
    }
    // Without links, or without one whose rel is "next", Next stays empty and the page counts as
    // the last. Should several be named "next", the last one is kept.
    if (const auto links = body.find("links"); links != body.end() && links->is_array()) {
        for (const json& link : *links) {
            if (StringField(link, "rel") == "next")
                page.Next = StringField(link, "href");
        }
    }
    return page;
}

// Bad JSON does not throw here: it passes through ResourceFrom as an item without fields, so the
// caller has to test the Id.
TPaymentResource ReadResourceAnswer(const std::string& body)
{
    return ResourceFrom(ParsedAnswer(body));
}

} // namespace dodediz
