#pragma once

#include "links/IPaymentLinksApi.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dodediz {

class TProduct;
class TProject;
struct TPaymentLinkRow;

// What a sync finds for one product of the job, in the job's order.
struct TPlannedProduct {
    std::string Label; // the product as messages name it: "\"Mug\" (M1)"
    // What its link is to sell, or nothing when PayPal's rules refuse the
    // product (Problem says why).
    std::optional<TLinkContent> Wanted;
    std::string Problem;
    // Its link as the account holds it, or nothing.
    std::optional<TPaymentResource> Current;
    // The attempt of that link, or of the create that is to make it.
    int Attempt = 0;
};

// A link this program made that no product of the job keeps.
struct TLeftOverLink {
    enum class TWhy {
        ProductGone, // its product left the job
        SecondLink, // its product keeps another link
    };
    TPaymentResource Link;
    TWhy Why = TWhy::ProductGone;
};

// What a sync of Payment Links is to do, decided from the job, the links
// file's rows and the account's list alone, without any call: one link per
// product, made when it has none, replaced when what it sells differs from
// the product (name, amount, currency, the job's return address, shipping),
// left alone otherwise. A link belongs to the product whose Id is its line
// item's product_id; the account's list is the truth, the file tells which
// links this program made. The command line's --dry-run, the window's
// question and final box and the sync itself read the same plan.
class TLinkPlan {
public:
    // Fails with EDodedizError when the job cannot have links at all (see
    // CheckJob).
    TLinkPlan(const TProject& job, const std::string& account, const std::vector<TPaymentLinkRow>& known,
        const std::vector<TPaymentResource>& remote);

    // Fails with EDodedizError when the job has no currency or two of its
    // products share an Id: then no link is made or changed.
    static void CheckJob(const TProject& job);

    const std::vector<TPlannedProduct>& Products() const { return FProducts; }
    std::vector<TPlannedProduct>& Products() { return FProducts; }

    // The calls that change the account: creates and replaces, then the
    // deletes once DeleteLeftOver was called.
    std::vector<TLinkCall>& Calls() { return FCalls; }
    const std::vector<TLinkCall>& Calls() const { return FCalls; }
    // The product (its index) of a create or replace call, or nothing for
    // a delete.
    std::optional<std::size_t> ProductOfCall(std::size_t call) const;
    // The left-over link (its index) of a delete call.
    std::optional<std::size_t> LeftOverOfCall(std::size_t call) const;

    const std::vector<TLeftOverLink>& LeftOver() const { return FLeftOver; }
    // Links of the account that this program did not make: never touched.
    int OthersLeftAlone() const { return FOthersLeftAlone; }
    // Products whose link already sells what they are to sell.
    int Unchanged() const;
    // Products PayPal's rules refuse: no call is made for them.
    int Refused() const;
    int Creates() const { return CountCalls(TLinkCall::TKind::Create); }
    int Replaces() const { return CountCalls(TLinkCall::TKind::Replace); }
    int Deletes() const { return CountCalls(TLinkCall::TKind::Delete); }

    // Adds a delete call for each left-over link (once).
    void DeleteLeftOver();

    // The left-over links in one sentence: "2 Payment Links sell products
    // that are no longer in the job, and 1 is a second link of a product";
    // empty when there are none.
    std::string LeftOverText() const;

    // What the product's link is to sell, or nothing and why not (an amount
    // its currency cannot carry, a name PayPal's limits refuse).
    static std::optional<TLinkContent> ContentOf(const TProduct& product, const TProject& job, std::string& problem);

    // The PayPal-Request-Id of the create call for that content: the same
    // account, content and attempt always give the same id, so a create sent
    // again after a time-out or a kill makes no second link; the attempt
    // grows once the product's link is gone, so that PayPal, which keeps
    // the ids for hours and answers a repeated one with its first answer,
    // never answers with a link it no longer has.
    static std::string RequestId(const std::string& account, const TLinkContent& content, int attempt);

    // The highest attempt the links file knows of each product id, its
    // links gone included.
    const std::map<std::string, int>& KnownAttempts() const { return FKnownAttempts; }
    // The attempt of a left-over link, as the links file knows it.
    int AttemptOf(const TLeftOverLink& link) const;

    // Whether the link sells what the product is to sell; PayPal may write
    // "20" for "20.00".
    static bool SameSale(const TLinkContent& link, const TLinkContent& wanted);

    // The product as messages name it: "\"Mug\" (M1)".
    static std::string Label(const TProduct& product);

private:
    int CountCalls(TLinkCall::TKind kind) const;
    // The product's link as the account holds it, and the call it needs.
    void PlanProduct(std::size_t index, const TProduct& product, const TProject& job, const std::string& account,
        const std::vector<const TPaymentResource*>& links, const std::set<std::string>& knownResources);

    std::vector<TPlannedProduct> FProducts;
    std::vector<TLinkCall> FCalls;
    // For each call: its product's index, or -1 - its left-over link's.
    std::vector<long> FCallTarget;
    std::vector<TLeftOverLink> FLeftOver;
    std::map<std::string, int> FKnownAttempts; // by product id
    std::map<std::string, int> FResourceAttempts; // by resource id
    int FOthersLeftAlone = 0;
    bool FDeletesAdded = false;
};

} // namespace dodediz
