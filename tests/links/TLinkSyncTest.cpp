// What a sync of Payment Links does to the account and the links file, run
// after run, against PayPal in memory: one link per product, a file that
// lists only links the account holds, and PayPal's answers to repeated
// request ids never taken for new links.
#include "links/TLinkSync.h"

#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "links/THttpClient.h"

#include "SellableSettings.h"
#include "TFakePaymentLinksApi.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dodediz::test {
namespace {

namespace fs = std::filesystem;

// The lines a sync says, kept.
class TRecordedReport : public ILinkSyncReport {
public:
    std::vector<std::string> Lines;
    void Line(const std::string& text) override { Lines.push_back(text); }
    void BeginProgress(int) override { }
    void ShowProgress(int) override { }
    void EndProgress() override { }
};

class LinkSync : public ::testing::Test {
protected:
    LinkSync()
    {
        GiveSellableSettings(FJob);
        for (const char* id : { "M1", "M2", "M3" })
            FJob.AddProduct(std::make_unique<TProduct>(std::string("Mug ") + id, id, 5));
    }

    TLinkSyncResult Sync(bool prune = false)
    {
        TLinkSyncOptions options;
        options.Folder = FDir.Path().string();
        options.Prune = prune;
        options.Account = "client";
        FReport.Lines.clear();
        return TLinkSync(FJob, FApi, FReport, options).Run();
    }

    std::vector<TPaymentLinkRow> FileRows() const { return ReadPaymentLinksFile(FDir.Path().string()); }

    // What must hold after every sync: each product of the job has one link
    // at PayPal, and every link the file lists is one the account holds.
    void ExpectAccountAndFileAgree()
    {
        for (int i = 0; i < FJob.ProductCount(); ++i)
            EXPECT_EQ(FApi.LinksOf(FJob.GetProduct(i).GetId()), 1) << FJob.GetProduct(i).GetId();
        std::set<std::string> listed;
        for (const TPaymentLinkRow& row : FileRows()) {
            if (row.Status == DeletedLinkStatus)
                continue;
            EXPECT_EQ(FApi.Resources.count(row.ResourceId), 1u) << row.ProductId << " " << row.ResourceId;
            EXPECT_TRUE(listed.insert(row.ProductId).second) << row.ProductId << " is listed twice";
        }
    }

    TempDir FDir;
    TProject FJob;
    TFakePaymentLinksApi FApi;
    TRecordedReport FReport;
};

TEST_F(LinkSync, RunAfterRunEachProductHasOneLinkAndTheFileListsOnlyWhatTheAccountHolds)
{
    struct Step {
        const char* name;
        std::function<void()> change; // before the sync
        bool prune;
        const char* summary;
        int creates; // calls of this sync
    };
    const Step steps[] = {
        { "the first sync", [] {}, false, "made 3, changed 0, unchanged 0, deleted 0", 3 },
        { "nothing changed", [] {}, false, "made 0, changed 0, unchanged 3, deleted 0", 0 },
        { "a price changed", [this] { FJob.GetProduct(1).SetAmount(7.5); }, false,
            "made 0, changed 1, unchanged 2, deleted 0", 0 },
        { "a product left and its link pruned", [this] { FJob.RemoveProduct(&FJob.GetProduct(2)); }, true,
            "made 0, changed 0, unchanged 2, deleted 1", 0 },
        { "the product back as it was", [this] { FJob.AddProduct(std::make_unique<TProduct>("Mug M3", "M3", 5)); },
            false, "made 1, changed 0, unchanged 2, deleted 0", 1 },
        { "a link deleted in PayPal's dashboard", [this] { FApi.RemoveLinksOf("M1"); }, false,
            "made 1, changed 0, unchanged 2, deleted 0", 1 },
        // Nothing tells the attempts of M1 any more: PayPal answers its first
        // request ids with links gone until one is new.
        { "the same, with the links file lost",
            [this] {
                FApi.RemoveLinksOf("M1");
                fs::remove(FDir.File(PaymentLinksFileName));
            },
            false, "made 1, changed 0, unchanged 2, deleted 0", 3 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        FApi.Calls.clear();
        const TLinkSyncResult result = Sync(step.prune);
        EXPECT_EQ(result.Summary(), step.summary);
        EXPECT_FALSE(result.Failed);
        EXPECT_EQ(FApi.Calls["create"], step.creates);
        ExpectAccountAndFileAgree();
    }
}

TEST_F(LinkSync, ACallRefusedOrCutOffLeavesAFileThatTellsOnlyWhatWasDone)
{
    FApi.Refusals["M2"] = "PayPal answered 422 UNPROCESSABLE_ENTITY";
    const TLinkSyncResult refused = Sync();
    EXPECT_TRUE(refused.Failed);
    EXPECT_EQ(refused.Summary(), "made 2, changed 0, unchanged 0, deleted 0");
    EXPECT_EQ(
        refused.Problems, std::vector<std::string> { "\"Mug M2\" (M2): PayPal answered 422 UNPROCESSABLE_ENTITY" });
    EXPECT_EQ(FApi.LinksOf("M2"), 0);
    for (const TPaymentLinkRow& row : FileRows())
        EXPECT_NE(row.ProductId, "M2");

    // Cut off after one call: what is in the file is held, and the next run
    // makes the rest, once each.
    FApi.Refusals.clear();
    FJob.AddProduct(std::make_unique<TProduct>("Mug M4", "M4", 5));
    FApi.AbortAfter = 1;
    EXPECT_THROW(Sync(), EHttpAborted);
    for (const TPaymentLinkRow& row : FileRows())
        EXPECT_EQ(FApi.Resources.count(row.ResourceId), 1u) << row.ProductId;
    FApi.AbortAfter = -1;
    EXPECT_EQ(Sync().Summary(), "made 1, changed 0, unchanged 3, deleted 0");
    ExpectAccountAndFileAgree();
}

} // namespace
} // namespace dodediz::test
