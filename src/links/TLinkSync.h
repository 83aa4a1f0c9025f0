#pragma once

#include "links/IPaymentLinksApi.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dodediz {

class TProduct;
class TProject;
struct TPaymentLinkRow;

// Where a sync says what it does: one line per product it cannot sell and
// per link it lists, and how far its calls have come.
class ILinkSyncReport {
public:
    virtual ~ILinkSyncReport() = default;
    virtual void Line(const std::string& text) = 0;
    virtual void BeginProgress(int total) = 0;
    virtual void ShowProgress(int done) = 0;
    virtual void EndProgress() = 0;
};

struct TLinkSyncOptions {
    std::string Folder; // where payment-links.csv is kept ("" for the current one)
    bool Prune = false; // delete the links of products no longer in the job
    bool DryRun = false; // say what would be done, and call nothing that writes
    std::string Account; // the REST app's client id: part of every request id
};

struct TLinkSyncResult {
    int Made = 0;
    int Changed = 0;
    int Unchanged = 0;
    int Deleted = 0;
    bool Failed = false; // a product refused or a call failed

    // "made 3, changed 1, unchanged 996, deleted 0"
    std::string Summary() const;
};

// Keeps one PayPal Payment Link per product of the job: made when the
// product has none, replaced when what it sells differs from the product
// (name, amount, currency, the job's return address, shipping), left alone
// otherwise. A link belongs to the product whose Id is its line item's
// product_id. The account's list is the truth; payment-links.csv is what
// the pages read, written whole after the calls.
class TLinkSync {
public:
    TLinkSync(const TProject& job, IPaymentLinksApi& api, ILinkSyncReport& report, TLinkSyncOptions options);

    // Fails with EDodedizError, before any call, when two products share an
    // Id or the job has no currency; a product PayPal would refuse is named
    // and skipped.
    TLinkSyncResult Run();

    // What the product's link is to sell, or nothing and why not (an amount
    // its currency cannot carry, a name PayPal's limits refuse).
    static std::optional<TLinkContent> ContentOf(const TProduct& product, const TProject& job, std::string& problem);

    // The PayPal-Request-Id of the create call for that content: the same
    // account and content always give the same id.
    static std::string RequestId(const std::string& account, const TLinkContent& content);

private:
    struct TPlan;

    std::vector<std::optional<TLinkContent>> WantedContents(TLinkSyncResult& result);
    std::vector<TPaymentLinkRow> KnownRows();
    TPlan MakePlan(const std::vector<std::optional<TLinkContent>>& wanted, const std::vector<TPaymentLinkRow>& known,
        std::vector<TPaymentResource> remote);
    void ListLeftOver(const TPlan& plan);
    void RunPlan(TPlan& plan, TLinkSyncResult& result);
    void WriteLinksFile(const TPlan& plan, bool final);

    const TProject& FJob;
    IPaymentLinksApi& FApi;
    ILinkSyncReport& FReport;
    TLinkSyncOptions FOptions;
    std::string FWrittenText; // the file's text as last read or written
    bool FHadFile = false;
};

} // namespace dodediz
