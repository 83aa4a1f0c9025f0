#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dodediz {

// What a Payment Link sells, as this program sets it: one line item and the
// checkout's settings.
// https://developer.paypal.com/api/payment-links-buttons/v1/definitions/payment_resource_entity
struct TLinkContent {
    std::string Name;
    std::string ProductId; // the product's Id: which product the link belongs to
    std::string Value; // PayPal's `value` text, in the currency's decimals
    std::string Currency;
    std::string ReturnUrl; // empty: none sent
    bool CollectShipping = false;

    bool operator==(const TLinkContent&) const = default;
};

// A payment resource as PayPal lists it.
// https://developer.paypal.com/api/payment-links-buttons/v1/definitions/payment_resource_base_response
struct TPaymentResource {
    std::string Id;
    std::string PaymentLink;
    std::string Status;
    TLinkContent Content; // of its first line item
};

// One call that changes the account's links.
struct TLinkCall {
    enum class TKind { Create, Replace, Delete };
    TKind Kind = TKind::Create;
    std::string ResourceId; // Replace, Delete
    std::string RequestId; // Create: the same id never makes a second link
    int Attempt = 0; // Create: the links made for the product before
    TLinkContent Content; // Create, Replace
    std::string Label; // the product or link, as messages name it

    // Filled in when the call has ended.
    bool Done = false;
    TPaymentResource Result; // Create, Replace
    std::string Error; // why it failed, when not Done
};

// The account's Payment Links, as the sync needs them. The REST client
// talks to PayPal; tests may stand in for it.
class IPaymentLinksApi {
public:
    virtual ~IPaymentLinksApi() = default;

    // Every payment resource of the account. Fails with EDodedizError.
    virtual std::vector<TPaymentResource> ListResources() = 0;

    // Runs the calls side by side; `finished` is called for each as it ends,
    // done or failed (its Error then says why). Fails with EDodedizError
    // only when no call can go on (the credentials are refused).
    virtual void RunCalls(std::vector<TLinkCall>& calls, const std::function<void(TLinkCall&)>& finished) = 0;

    // From any thread: the list or the calls under way, and any later ones,
    // end soon with EHttpAborted. A create cut off is safe to send again:
    // its request id makes no second link.
    virtual void Abort() noexcept = 0;
};

} // namespace dodediz
