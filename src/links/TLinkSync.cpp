#include "links/TLinkSync.h"

#include "base/EDodedizError.h"
#include "base/PrintableText.h"
#include "base/Utf8Text.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"

#include <chrono>

namespace dodediz {

namespace {

// The links file is written at most this often while calls end.
constexpr std::chrono::milliseconds FileInterval { 250 };

TPaymentLinkRow RowOf(const TPaymentResource& link)
{
    return TPaymentLinkRow { link.Content.ProductId, link.Content.Name, link.Content.Value, link.Content.Currency,
        link.Id, link.PaymentLink, link.Status };
}

} // namespace

std::string TLinkSyncResult::Summary() const
{
    return "made " + std::to_string(Made) + ", changed " + std::to_string(Changed) + ", unchanged "
        + std::to_string(Unchanged) + ", deleted " + std::to_string(Deleted);
}

TLinkSync::TLinkSync(const TProject& job, IPaymentLinksApi& api, ILinkSyncReport& report, TLinkSyncOptions options)
    : FJob(job)
    , FApi(api)
    , FReport(report)
    , FOptions(std::move(options))
{
}

std::string TLinkSync::FileName() const
{
    return FOptions.Folder.empty() ? PaymentLinksFileName : FOptions.Folder + "/" + PaymentLinksFileName;
}

std::vector<TPaymentLinkRow> TLinkSync::KnownRows()
{
    FHadFile = HasPaymentLinksFile(FOptions.Folder);
    if (!FHadFile)
        return {};
    try {
        FWrittenText = ReadWholeFile(FileName(), { TLinkRule::Refuse, 64u << 20 });
        return ReadPaymentLinks(FWrittenText, FileName());
    } catch (const std::exception& error) {
        const std::string line = std::string(error.what()) + ": the file is made anew from PayPal's list";
        FReport.Line(line);
        FNotes.push_back(line);
        return {};
    }
}

TLinkPlan TLinkSync::Prepare()
{
    FNotes.clear();
    TLinkPlan::CheckJob(FJob);
    const std::vector<TPaymentLinkRow> known = KnownRows();
    TLinkPlan plan(FJob, FOptions.Account, known, FApi.ListResources());
    for (const TPlannedProduct& product : plan.Products()) {
        if (product.Wanted)
            continue;
        const std::string line = product.Label + ": " + product.Problem + ": no link is made or changed for it";
        FReport.Line(line);
        FNotes.push_back(line);
    }
    return plan;
}

void TLinkSync::ListLeftOver(const TLinkPlan& plan)
{
    for (const TLeftOverLink& left : plan.LeftOver()) {
        FReport.Line("the link " + PrintableText(left.Link.Id) + " for the product id \""
            + PrintableText(Utf8Prefix(left.Link.Content.ProductId, 200)) + "\" is no product's link of this job"
            + (FOptions.Prune ? "" : ": --prune deletes it"));
    }
    if (plan.OthersLeftAlone() > 0)
        FReport.Line(std::to_string(plan.OthersLeftAlone())
            + " other Payment Links of the account were not made for this job: left alone");
}

TLinkSyncResult TLinkSync::DryRun(const TLinkPlan& plan)
{
    TLinkSyncResult result;
    result.Unchanged = plan.Unchanged();
    result.Failed = plan.Refused() > 0;
    result.Problems = FNotes;
    for (const TLinkCall& call : plan.Calls()) {
        const char* verb = call.Kind == TLinkCall::TKind::Create ? "would make a link for "
            : call.Kind == TLinkCall::TKind::Replace             ? "would change the link of "
                                                                 : "would delete ";
        FReport.Line(verb + call.Label);
    }
    result.Made = plan.Creates();
    result.Changed = plan.Replaces();
    result.Deleted = plan.Deletes();
    return result;
}

TLinkSyncResult TLinkSync::Execute(TLinkPlan& plan)
{
    TLinkSyncResult result;
    result.Unchanged = plan.Unchanged();
    result.Failed = plan.Refused() > 0;
    result.Problems = FNotes;
    std::vector<bool> deleted(plan.LeftOver().size(), false);
    std::vector<TLinkCall>& calls = plan.Calls();
    int ended = 0;
    auto lastWrite = std::chrono::steady_clock::now();
    FReport.BeginProgress(static_cast<int>(calls.size()));
    const auto finished = [&](TLinkCall& call) {
        FReport.ShowProgress(++ended);
        if (!call.Done) {
            result.Failed = true;
            const std::string line = call.Label + ": " + call.Error;
            FReport.Line(line);
            result.Problems.push_back(line);
            return;
        }
        const auto index = static_cast<std::size_t>(&call - calls.data());
        if (const auto left = plan.LeftOverOfCall(index)) {
            deleted[*left] = true;
            ++result.Deleted;
            return;
        }
        (call.Kind == TLinkCall::TKind::Create ? result.Made : result.Changed)++;
        std::optional<TPaymentResource>& current = plan.Products()[*plan.ProductOfCall(index)].Current;
        TPaymentResource updated = call.Result;
        // A replace keeps the link's address and status where PayPal's
        // answer leaves them out.
        if (current && updated.PaymentLink.empty())
            updated.PaymentLink = current->PaymentLink;
        if (current && updated.Status.empty())
            updated.Status = current->Status;
        current = std::move(updated);
        if (std::chrono::steady_clock::now() - lastWrite >= FileInterval) {
            WriteLinksFile(plan, deleted, false);
            lastWrite = std::chrono::steady_clock::now();
        }
    };
    try {
        FApi.RunCalls(calls, finished);
    } catch (...) {
        // What was made is kept in the file before the failure is told.
        FReport.EndProgress();
        WriteLinksFile(plan, deleted, true);
        throw;
    }
    FReport.EndProgress();
    WriteLinksFile(plan, deleted, true);
    return result;
}

TLinkSyncResult TLinkSync::Run()
{
    TLinkPlan plan = Prepare();
    ListLeftOver(plan);
    if (FOptions.Prune)
        plan.DeleteLeftOver();
    if (FOptions.DryRun)
        return DryRun(plan);
    return Execute(plan);
}

void TLinkSync::WriteLinksFile(const TLinkPlan& plan, const std::vector<bool>& deleted, bool final)
{
    std::vector<TPaymentLinkRow> rows;
    for (const TPlannedProduct& product : plan.Products()) {
        if (product.Current)
            rows.push_back(RowOf(*product.Current));
    }
    // The links made for products that left the job stay known as this
    // program's until they are deleted; no page matches them.
    for (std::size_t i = 0; i < plan.LeftOver().size(); ++i) {
        if (!deleted[i])
            rows.push_back(RowOf(plan.LeftOver()[i].Link));
    }
    const std::string text = PaymentLinksText(rows);
    if (text == FWrittenText || (rows.empty() && !FHadFile))
        return;
    // The name is ours in the working folder: never written through a link.
    try {
        WriteFileAtomically(FileName(), text, { TLinkRule::Refuse, final });
    } catch (const EFileError& error) {
        throw EDodedizError("cannot write \"" + FileName() + "\": " + error.Reason());
    }
    FWrittenText = text;
    FHadFile = true;
}

} // namespace dodediz
