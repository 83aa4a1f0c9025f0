// What a sync of Payment Links decides from the job, the links file and the
// account's list, without a server.
#include "links/TLinkPlan.h"

#include "job/PaymentLinksFile.h"
#include "job/TProject.h"

#include "SellableSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dodediz::test {
namespace {

// A link as PayPal lists it, selling `name` of `product` at `value` USD
// with the sellable settings' return address and shipping.
TPaymentResource Link(const std::string& resource, const std::string& product, const std::string& name,
    const std::string& value, const std::string& status = "ACTIVE")
{
    TPaymentResource link;
    link.Id = resource;
    link.PaymentLink = "https://www.paypal.com/ncp/payment/" + resource;
    link.Status = status;
    // The content is filled product name first and product id second, the reverse of this
    // function's parameters, so a swap here would make links match no product.
    link.Content = { name, product, value, "USD", SellableSettings().ReturnUrl, SellableSettings().Shipping };
    return link;
}

// The name and amount stay empty on purpose: cases below still count a known link as unchanged,
// because the plan compares the job with the account's link and takes from the file only which
// links and products it knows.
TPaymentLinkRow Row(const std::string& resource, const std::string& product)
{
    return { product, "", "", "USD", resource, "https://www.paypal.com/ncp/payment/" + resource, "ACTIVE", "" };
}

struct TProductLine {
    const char* Name;
    const char* Id;
    // A number here but text in Link, so the cases can set 9.5 against "9.50".
    double Amount;
};

std::unique_ptr<TProject> Job(const std::vector<TProductLine>& products, const char* currency = "USD")
{
    auto job = std::make_unique<TProject>();
    // Link fills in the same return address and shipping. Without them in the job, links meant to
    // be unchanged would differ and be planned as replacements.
    GiveSellableSettings(*job);
    // An empty currency stands for a job that has none, which the refusal test relies on.
    job->SetCurrency(currency);
    for (const TProductLine& line : products)
        job->AddProduct(std::make_unique<TProduct>(line.Name, line.Id, line.Amount));
    return job;
}

// The plan in words: one entry a call ("create M1", "replace PLB-2"), then
// the left-over links ("left PLB-3 gone", "left PLB-4 second").
std::vector<std::string> Described(const TLinkPlan& plan)
{
    // The words keep the order of the calls, and the tests compare whole vectors, so a change in
    // the plan's order fails them just as a missing call does.
    std::vector<std::string> words;
    for (const TLinkCall& call : plan.Calls()) {
        switch (call.Kind) {
        case TLinkCall::TKind::Create:
            words.push_back("create " + call.Content.ProductId);
            break;
        case TLinkCall::TKind::Replace:
            words.push_back("replace " + call.ResourceId);
            break;
        case TLinkCall::TKind::Delete:
            words.push_back("delete " + call.ResourceId);
            break;
        }
    }
    // A left-over link is listed here whether or not its deletion was asked for; a "delete" word
    // appears above only after DeleteLeftOver.
    for (const TLeftOverLink& left : plan.LeftOver())
        words.push_back("left " + left.Link.Id + (left.Why == TLeftOverLink::TWhy::ProductGone ? " gone" : " second"));
    return words;
}

TEST(LinkPlan, EachProductGetsOneLinkMadeChangedOrLeftAsTheAccountHoldsIt)
{
    // The order matters: creates are expected as M1, C2, T3, the order of the products in the job.
    const std::vector<TProductLine> products { { "Mug", "M1", 20 }, { "Cup", "C2", 9.5 }, { "Tea", "T3", 4 } };
    struct Case {
        const char* name;
        std::vector<TPaymentResource> remote;
        std::vector<TPaymentLinkRow> known;
        std::vector<std::string> plan;
        int unchanged;
        // Links that sell no product of the job and that the file cannot tie to this program; they
        // are counted but get no call and are not left over.
        int othersLeftAlone;
    };
    // In the last case PLB-5 is in the file itself. PLB-6 is not, but the file has a row for its
    // product GONE under PLB-0, which is enough to make it left over. SHOP appears in no row, so
    // PLB-7 is the one link left alone.
    const Case cases[] = {
        { "an empty account", {}, {}, { "create M1", "create C2", "create T3" }, 0, 0 },
        { "PayPal's own way of writing an amount is the same amount",
            { Link("PLB-1", "M1", "Mug", "20"), Link("PLB-2", "C2", "Cup", "9.50"), Link("PLB-3", "T3", "Tea", "4.0") },
            {}, {}, 3, 0 },
        { "a name and a price changed since",
            { Link("PLB-1", "M1", "Big mug", "20.00"), Link("PLB-2", "C2", "Cup", "9.99") }, {},
            { "replace PLB-1", "replace PLB-2", "create T3" }, 0, 0 },
        { "a second link of a product: the one the file knows is kept",
            { Link("PLB-1", "M1", "Mug", "20.00"), Link("PLB-9", "M1", "Mug", "20.00") }, { Row("PLB-9", "M1") },
            { "create C2", "create T3", "left PLB-1 second" }, 1, 0 },
        { "a second link the file does not know: the active one is kept",
            { Link("PLB-1", "M1", "Mug", "20.00", "INACTIVE"), Link("PLB-9", "M1", "Mug", "20.00") }, {},
            { "create C2", "create T3", "left PLB-1 second" }, 1, 0 },
        { "the links of products gone: this program's are left over, others are left alone",
            { Link("PLB-5", "OLD", "Old", "1.00"), Link("PLB-6", "GONE", "Gone", "2.00"),
                Link("PLB-7", "SHOP", "Not ours", "3.00") },
            { Row("PLB-5", "OLD"), Row("PLB-0", "GONE") },
            { "create M1", "create C2", "create T3", "left PLB-5 gone", "left PLB-6 gone" }, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = Job(products);
        const TLinkPlan plan(*job, "client", c.known, c.remote);
        EXPECT_EQ(Described(plan), c.plan);
        EXPECT_EQ(plan.Unchanged(), c.unchanged);
        EXPECT_EQ(plan.OthersLeftAlone(), c.othersLeftAlone);
        EXPECT_EQ(plan.Refused(), 0);
        for (std::size_t i = 0; i < plan.Calls().size(); ++i) {
            const TLinkCall& call = plan.Calls()[i];
            // The next line dereferences this optional, so the check has to stop the test instead
            // of only recording a failure.
            ASSERT_TRUE(plan.ProductOfCall(i));
            EXPECT_EQ(call.Content.ProductId, job->GetProduct(static_cast<int>(*plan.ProductOfCall(i))).GetId());
        }
    }
}

TEST(LinkPlan, ProductsTheRulesRefuseGetNoCallAndSayWhy)
{
    // JPY takes no decimals, so 19.95 is refused while 1500 passes, and 0 is refused in whatever
    // currency. That leaves one create and two refusals.
    const auto job = Job({ { "Mug", "M1", 19.95 }, { "Cup", "C2", 1500 }, { "Free", "F3", 0 } }, "JPY");
    const TLinkPlan plan(*job, "client", {}, { Link("PLB-1", "M1", "Mug", "19.95") });
    EXPECT_EQ(Described(plan), std::vector<std::string> { "create C2" });
    EXPECT_EQ(plan.Refused(), 2);
    // Products keeps an entry for refused products too, in job order, so index 0 is the mug and
    // index 2 the free product although neither has a call.
    EXPECT_EQ(plan.Products()[0].Problem, "amount 19.95 has decimals, which JPY does not take");
    EXPECT_EQ(plan.Products()[2].Problem, "amount 0 is not above zero");
    EXPECT_EQ(plan.Products()[0].Label, "\"Mug\" (M1)");
    // Its link stays as PayPal holds it, neither changed nor left over.
    ASSERT_TRUE(plan.Products()[0].Current);
    EXPECT_EQ(plan.Products()[0].Current->Id, "PLB-1");
}

TEST(LinkPlan, AJobWithoutACurrencyOrWithTwoProductsOfOneIdIsRefusedWhole)
{
    EXPECT_EQ(ErrorOf([] {
        TLinkPlan::CheckJob(*Job({ { "Mug", "M1", 5 } }, ""));
    }),
        "the job has no currency: set one (dodediz-job set JOB --currency USD, or the window)");
    // The constructor itself throws on a shared id, so no plan exists from which a part could be
    // carried out. The name and amount differ here; the id alone decides.
    EXPECT_EQ(ErrorOf([] {
        TLinkPlan(*Job({ { "Mug", "M1", 5 }, { "Cup", "M1", 6 } }), "client", {}, {});
    }),
        "the products \"Mug\" (M1) and \"Cup\" (M1) share the id \"M1\": a Payment Link belongs to one product, so "
        "give each its own id; no link was made or changed");
}

TEST(LinkPlan, LeftOverLinksAreDeletedOnlyWhenAskedAndSaidInOneSentence)
{
    struct Case {
        int gone;
        int second;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0, "" },
        { 1, 0, "1 Payment Link sells a product that is no longer in the job" },
        { 2, 0, "2 Payment Links sell products that are no longer in the job" },
        { 0, 1, "1 Payment Link is a second link of a product" },
        { 0, 3, "3 Payment Links are second links of products" },
        { 2, 1, "2 Payment Links sell products that are no longer in the job, and 1 is a second link of a product" },
        { 1, 2, "1 Payment Link sells a product that is no longer in the job, and 2 are second links of products" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto job = Job({ { "Mug", "M1", 20 } });
        // The mug's own link matches the job and is in the file, so it needs no call and is the
        // one kept when second links are added.
        std::vector<TPaymentResource> remote { Link("PLB-M", "M1", "Mug", "20.00") };
        std::vector<TPaymentLinkRow> known { Row("PLB-M", "M1") };
        // Each of these needs its row in the file as well: without it the link would count as
        // someone else's and not be left over.
        for (int i = 0; i < c.gone; ++i) {
            remote.push_back(Link("PLB-G" + std::to_string(i), "G" + std::to_string(i), "Gone", "1.00"));
            known.push_back(Row("PLB-G" + std::to_string(i), "G" + std::to_string(i)));
        }
        // These get no row, so PLB-M, which the file knows, wins over them and they become the
        // second links.
        for (int i = 0; i < c.second; ++i)
            remote.push_back(Link("PLB-S" + std::to_string(i), "M1", "Mug", "20.00"));
        TLinkPlan plan(*job, "client", known, remote);
        EXPECT_EQ(plan.LeftOverText(), c.text);
        EXPECT_EQ(plan.Deletes(), 0);
        plan.DeleteLeftOver();
        // Asking twice must not queue the deletions twice: with 2 gone and 1 second, Deletes stays
        // 3, not 6.
        plan.DeleteLeftOver();
        ASSERT_EQ(plan.Deletes(), c.gone + c.second);
        // The mug is unchanged, so the calls are deletions only and each must lead back to its
        // left-over link. None belongs to a product, not even for a second link whose product is
        // still in the job.
        for (std::size_t i = 0; i < plan.Calls().size(); ++i) {
            const auto left = plan.LeftOverOfCall(i);
            ASSERT_TRUE(left);
            EXPECT_EQ(plan.Calls()[i].ResourceId, plan.LeftOver()[*left].Link.Id);
            EXPECT_FALSE(plan.ProductOfCall(i));
        }
    }
}

// PayPal answers a request id it has seen with its first answer: once a
// product's link is gone, its next create is asked for under the next
// attempt, which the links file keeps.
TEST(LinkPlan, AProductWhoseLinksAreGoneIsAskedForUnderItsNextAttempt)
{
    const auto row = [](const char* resource, const char* status, const char* attempt) {
        TPaymentLinkRow known = Row(resource, "M1");
        known.Status = status;
        known.Attempt = attempt;
        return known;
    };
    struct Case {
        const char* name;
        std::vector<TPaymentLinkRow> known;
        std::vector<TPaymentResource> remote;
        TLinkCall::TKind kind;
        int attempt;
    };
    // The next attempt is one above the file's, with an empty or unreadable one read as 0: ""
    // gives 1, "2" gives 3, "x9" gives 1. A link the account still holds keeps its own row's
    // attempt, 4, and the deleted row's 3 is passed over.
    const Case cases[] = {
        { "never made", {}, {}, TLinkCall::TKind::Create, 0 },
        { "made, then deleted in the dashboard", { row("PLB-1", "ACTIVE", "") }, {}, TLinkCall::TKind::Create, 1 },
        { "pruned: the file keeps its attempts", { row("", DeletedLinkStatus, "2") }, {}, TLinkCall::TKind::Create, 3 },
        { "an attempt edited by hand counts as none", { row("PLB-1", "ACTIVE", "x9") }, {}, TLinkCall::TKind::Create,
            1 },
        { "held: changed in place, attempts kept", { row("PLB-4", "ACTIVE", "4"), row("", DeletedLinkStatus, "3") },
            { Link("PLB-4", "M1", "Old mug", "20.00") }, TLinkCall::TKind::Replace, 4 },
    };
    const auto job = Job({ { "Mug", "M1", 20 } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLinkPlan plan(*job, "client", c.known, c.remote);
        ASSERT_EQ(plan.Calls().size(), 1u);
        const TLinkCall& call = plan.Calls()[0];
        EXPECT_EQ(call.Kind, c.kind);
        EXPECT_EQ(call.Attempt, c.attempt);
        EXPECT_EQ(plan.Products()[0].Attempt, c.attempt);
        // The request id is checked for creates only; the held link is changed under its resource
        // id.
        if (c.kind == TLinkCall::TKind::Create) {
            EXPECT_EQ(call.RequestId, TLinkPlan::RequestId("client", call.Content, c.attempt));
        }
        // A link gone never makes its product's other links this program's.
        EXPECT_TRUE(plan.LeftOver().empty());
    }
    // Account and content are the same in both plans, so only the attempt, raised by the deleted
    // row, can make the two request ids differ.
    const TLinkPlan first(*job, "client", {}, {});
    const TLinkPlan again(*job, "client", { row("", DeletedLinkStatus, "0") }, {});
    EXPECT_NE(first.Calls()[0].RequestId, again.Calls()[0].RequestId);
}

TEST(LinkPlan, ACreateIsSentUnderOneRequestIdPerAccountAndContent)
{
    const auto job = Job({ { "Mug", "M1", 20 }, { "Cup", "C2", 20 } });
    const TLinkPlan mine(*job, "client-a", {}, {});
    const TLinkPlan again(*job, "client-a", {}, {});
    const TLinkPlan other(*job, "client-b", {}, {});
    ASSERT_EQ(mine.Calls().size(), 2u);
    // The same account, content and attempt must give the same id, so that a create sent again
    // gets PayPal's first answer and not a second link.
    EXPECT_EQ(mine.Calls()[0].RequestId, again.Calls()[0].RequestId);
    // Both products cost 20, so the price cannot be what tells the ids apart.
    EXPECT_NE(mine.Calls()[0].RequestId, mine.Calls()[1].RequestId);
    EXPECT_NE(mine.Calls()[0].RequestId, other.Calls()[0].RequestId);
    // PayPal's form: letters, digits, '-' and '_', at most 108.
    for (const TLinkCall& call : mine.Calls()) {
        EXPECT_LE(call.RequestId.size(), 108u);
        // Finding no character outside the set means that the whole id is in the allowed form.
        EXPECT_EQ(call.RequestId.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
            std::string::npos);
    }
}

} // namespace
} // namespace dodediz::test
