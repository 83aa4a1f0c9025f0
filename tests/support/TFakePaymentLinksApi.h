#pragma once

#include "links/IPaymentLinksApi.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dodediz::test {

// PayPal's Payment Links in memory, for the sync's decisions without HTTP:
// an account of payment resources, each create's request id answered for
// ever with its first answer (as PayPal does for hours, also once the link
// is gone), and faults a test asks for.
class TFakePaymentLinksApi : public IPaymentLinksApi {
public:
    // The account's links, by resource id, in the order they were made.
    std::map<std::string, TPaymentResource> Resources;
    // Each kind of call made so far: "list", "create", "replace", "delete".
    std::map<std::string, int> Calls;
    // Why a call for a product id fails, when it is to.
    std::map<std::string, std::string> Refusals;
    // Stops the calls after this many have ended (EHttpAborted); -1: never.
    int AbortAfter = -1;

    // A link made elsewhere (PayPal's dashboard).
    std::string AddLink(const TLinkContent& content);
    // The account's links of a product id.
    int LinksOf(const std::string& productId) const;
    // Deletes every link of a product id, as the dashboard does.
    void RemoveLinksOf(const std::string& productId);

    std::vector<TPaymentResource> ListResources() override;
    void RunCalls(std::vector<TLinkCall>& calls, const std::function<void(TLinkCall&)>& finished) override;
    void Abort() noexcept override { }

private:
    TPaymentResource Made(const TLinkContent& content);

    std::map<std::string, TPaymentResource> FAnswered; // by request id
    int FNext = 0;
};

} // namespace dodediz::test
