#pragma once

#include "links/IPaymentLinksApi.h"
#include "links/THttpClient.h"

#include <chrono>
#include <string>
#include <vector>

namespace dodediz {

// What PayPal's REST API answers, read as far as it goes and no further:
// JSON that nests deeper than any of PayPal's answers is refused before it
// is parsed, texts are made printable and cut for messages, and nothing the
// server says reaches a message unbounded.

// A token call's answer.
struct TTokenAnswer {
    std::string Token;
    std::chrono::seconds ExpiresIn { 0 }; // 0 to 24 hours
};

// One page of the account's list of payment resources.
struct TListPage {
    std::vector<TPaymentResource> Resources;
    std::string Next; // the next page's address as the answer names it; empty: the last page
};

// PayPal's refusal in one line: its status, name and message (or OAuth's
// error and description), the first five details, and its debug id.
// https://developer.paypal.com/api/rest/responses/
std::string PayPalErrorText(const THttpResponse& response);

// The access token and its lifetime; fails with EDodedizError when the
// answer holds no usable token.
// https://developer.paypal.com/api/rest/authentication/
TTokenAnswer ReadTokenAnswer(const std::string& body);

// A page of the list; fails with EDodedizError, naming PayPal's answer,
// when it is no list or lists more than `maxResources`.
// https://developer.paypal.com/api/payment-links-buttons/v1/payment-resources-get-list
TListPage ReadListPage(const THttpResponse& response, std::size_t maxResources);

// The payment resource a create or replace answers with; its Id is empty
// when the answer names none.
// https://developer.paypal.com/api/payment-links-buttons/v1/definitions/payment_resource_base_response
TPaymentResource ReadResourceAnswer(const std::string& body);

} // namespace dodediz
