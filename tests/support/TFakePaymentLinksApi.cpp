/*
 * Plays a payment links account in a map, without a network. New resources enter it through Made,
 * both for links a test adds and for creates that come in by RunCalls. RunCalls works through its
 * batch in order, writes each outcome into the call itself and hands it to the callback.
 */
#include "TFakePaymentLinksApi.h"

#include "links/THttpClient.h"

namespace dodediz::test {

TPaymentResource TFakePaymentLinksApi::Made(const TLinkContent& content)
{
    TPaymentResource resource;
    // Raised before use, so the first link is PLB-CODE1; a deleted link's number is not used
    // again.
    const std::string code = "CODE" + std::to_string(++FNext);
    resource.Id = "PLB-" + code;
    resource.PaymentLink = "https://www.paypal.com/ncp/payment/" + code;
    resource.Status = "ACTIVE";
    resource.Content = content;
    Resources[resource.Id] = resource;
    return resource;
}

std::string TFakePaymentLinksApi::AddLink(const TLinkContent& content)
{
    return Made(content).Id;
}

int TFakePaymentLinksApi::LinksOf(const std::string& productId) const
{
    int links = 0;
    for (const auto& [id, resource] : Resources)
        links += resource.Content.ProductId == productId ? 1 : 0;
    return links;
}

void TFakePaymentLinksApi::RemoveLinksOf(const std::string& productId)
{
    std::erase_if(Resources, [&](const auto& entry) { return entry.second.Content.ProductId == productId; });
}

std::vector<TPaymentResource> TFakePaymentLinksApi::ListResources()
{
    ++Calls["list"];
    std::vector<TPaymentResource> all;
    for (const auto& [id, resource] : Resources)
        all.push_back(resource);
    return all;
}

void TFakePaymentLinksApi::RunCalls(std::vector<TLinkCall>& calls, const std::function<void(TLinkCall&)>& finished)
{
    int ended = 0;
    for (TLinkCall& call : calls) {
        // With AbortAfter 2 and three calls, two are reported and the third throws untouched. The
        // count starts anew with each RunCalls.
        if (AbortAfter >= 0 && ended == AbortAfter)
            throw EHttpAborted();
        ++ended;
        // A refused call is reported and counts as ended, but not in Calls. Deletes are never
        // refused.
        if (const auto refused = Refusals.find(call.Content.ProductId);
            refused != Refusals.end() && call.Kind != TLinkCall::TKind::Delete) {
            call.Error = refused->second;
            finished(call);
            continue;
        }
        switch (call.Kind) {
        case TLinkCall::TKind::Create: {
            ++Calls["create"];
            const auto answered = FAnswered.find(call.RequestId);
            // A known request id gets its first answer and makes no second link, even if that link
            // was since replaced or deleted.
            call.Result = answered != FAnswered.end() ? answered->second : Made(call.Content);
            FAnswered[call.RequestId] = call.Result;
            call.Done = true;
            break;
        }
        case TLinkCall::TKind::Replace: {
            ++Calls["replace"];
            const auto it = Resources.find(call.ResourceId);
            if (it == Resources.end()) {
                call.Error = "PayPal answered 404 RESOURCE_NOT_FOUND";
                break;
            }
            // Id, payment link and status stay.
            it->second.Content = call.Content;
            call.Result = it->second;
            call.Done = true;
            break;
        }
        case TLinkCall::TKind::Delete:
            ++Calls["delete"];
            // Erasing an unknown id does nothing, so deleting twice succeeds too.
            Resources.erase(call.ResourceId);
            call.Done = true;
            break;
        }
        finished(call);
    }
}

} // namespace dodediz::test
