#pragma once

#include "links/IPaymentLinksApi.h"
#include "links/TLinkPlan.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dodediz {

class TProject;
struct TPaymentLinkRow;

// Where a sync says what it does: one line per product it cannot sell and
// per link it lists, and how far its calls have come. Called on the thread
// that runs the sync.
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
    // Each product refused and each call that failed, with why, as the
    // report's lines said them.
    std::vector<std::string> Problems;

    // "made 3, changed 1, unchanged 996, deleted 0"
    std::string Summary() const;
};

// Keeps one PayPal Payment Link per product of the job, as a TLinkPlan
// decides: reads the links file and the account's list, then carries the
// plan out and writes payment-links.csv (what the pages read) whole, every
// quarter of a second while calls end and once at the end, also when the
// calls are stopped or fail, so the file always tells the links made.
class TLinkSync {
public:
    TLinkSync(const TProject& job, IPaymentLinksApi& api, ILinkSyncReport& report, TLinkSyncOptions options);

    // Reads the links file and the account's list and decides. Fails with
    // EDodedizError, before any call, when two products share an Id or the
    // job has no currency; a product PayPal would refuse is named (a line
    // of the report) and left out.
    TLinkPlan Prepare();

    // Carries the plan out (its deletes only if DeleteLeftOver was called)
    // and writes the links file. Fails as the calls fail (EHttpAborted once
    // stopped), after writing what was done.
    TLinkSyncResult Execute(TLinkPlan& plan);

    // Prepare, then the left-over links listed, or deleted with Prune, then
    // Execute; with DryRun, what would be done, one line a call.
    TLinkSyncResult Run();

private:
    // A create PayPal answered, for the product of that index.
    struct TMade {
        std::size_t Product;
        TLinkCall Call;
    };

    std::vector<TPaymentLinkRow> KnownRows();
    void ListLeftOver(const TLinkPlan& plan);
    TLinkSyncResult DryRun(const TLinkPlan& plan);
    // Believes each create only once the account's list holds its link; a
    // create answered with a link the account does not hold (PayPal's answer
    // to an earlier request of the same id) is sent again under the next
    // attempt, a few rounds at the most.
    void ConfirmMade(TLinkPlan& plan, std::vector<TMade> made, TLinkSyncResult& result);
    void Failed(const TLinkCall& call, const std::string& why, TLinkSyncResult& result);
    // Runs `calls`, writing what was done before a failure is told.
    void Run(TLinkPlan& plan, const std::function<void()>& calls);
    void WriteLinksFile(const TLinkPlan& plan, bool final);
    std::string FileName() const;

    const TProject& FJob;
    IPaymentLinksApi& FApi;
    ILinkSyncReport& FReport;
    TLinkSyncOptions FOptions;
    std::vector<std::string> FNotes; // lines of Prepare, for the result
    std::vector<bool> FDeleted; // of each left-over link of the plan run
    std::map<std::string, int> FAttempts; // the highest attempt of each product id
    std::string FWrittenText; // the file's text as last read or written
    bool FHadFile = false;
};

} // namespace dodediz
