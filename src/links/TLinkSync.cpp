#include "links/TLinkSync.h"

#include "base/EDodedizError.h"
#include "base/PrintableText.h"
#include "base/Utf8Text.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace dodediz {

namespace {

// The links file is written at most this often while calls end.
constexpr std::chrono::milliseconds FileInterval { 250 };
// Rounds of creates for a product whose every request id so far PayPal
// answers with a link gone (a links file lost after several such links):
// each round asks under the next attempt.
constexpr int MaxCreateRounds = 8;

TPaymentLinkRow RowOf(const TPaymentResource& link)
{
    return TPaymentLinkRow { link.Content.ProductId, link.Content.Name, link.Content.Value, link.Content.Currency,
        link.Id, link.PaymentLink, link.Status, std::string() };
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
    FDeleted.assign(plan.LeftOver().size(), false);
    FAttempts = plan.KnownAttempts();
    std::vector<TLinkCall>& calls = plan.Calls();
    std::vector<TMade> made;
    int ended = 0;
    auto lastWrite = std::chrono::steady_clock::now();
    FReport.BeginProgress(static_cast<int>(calls.size()));
    const auto finished = [&](TLinkCall& call) {
        FReport.ShowProgress(++ended);
        if (!call.Done) {
            Failed(call, call.Error, result);
            return;
        }
        const auto index = static_cast<std::size_t>(&call - calls.data());
        if (const auto left = plan.LeftOverOfCall(index)) {
            FDeleted[*left] = true;
            ++result.Deleted;
            return;
        }
        const std::size_t product = *plan.ProductOfCall(index);
        if (call.Kind == TLinkCall::TKind::Create) {
            // Not believed before the account's own list holds it.
            made.push_back({ product, call });
            return;
        }
        ++result.Changed;
        std::optional<TPaymentResource>& current = plan.Products()[product].Current;
        TPaymentResource updated = call.Result;
        // A replace keeps the link's address and status where PayPal's
        // answer leaves them out.
        if (current && updated.PaymentLink.empty())
            updated.PaymentLink = current->PaymentLink;
        if (current && updated.Status.empty())
            updated.Status = current->Status;
        current = std::move(updated);
        if (std::chrono::steady_clock::now() - lastWrite >= FileInterval) {
            WriteLinksFile(plan, false);
            lastWrite = std::chrono::steady_clock::now();
        }
    };
    Run(plan, [&] { FApi.RunCalls(calls, finished); });
    FReport.EndProgress();
    Run(plan, [&] { ConfirmMade(plan, std::move(made), result); });
    WriteLinksFile(plan, true);
    return result;
}

void TLinkSync::Failed(const TLinkCall& call, const std::string& why, TLinkSyncResult& result)
{
    result.Failed = true;
    const std::string line = call.Label + ": " + why;
    FReport.Line(line);
    result.Problems.push_back(line);
}

void TLinkSync::Run(TLinkPlan& plan, const std::function<void()>& calls)
{
    try {
        calls();
    } catch (...) {
        // What was done is kept in the file before the failure is told.
        FReport.EndProgress();
        WriteLinksFile(plan, true);
        throw;
    }
}

void TLinkSync::ConfirmMade(TLinkPlan& plan, std::vector<TMade> made, TLinkSyncResult& result)
{
    for (int round = 0; !made.empty(); ++round) {
        std::set<std::string> held;
        for (const TPaymentResource& resource : FApi.ListResources())
            held.insert(resource.Id);
        std::vector<TLinkCall> again;
        std::vector<std::size_t> againProducts;
        for (TMade& one : made) {
            TLinkCall& call = one.Call;
            int& attempt = FAttempts[call.Content.ProductId];
            attempt = std::max(attempt, call.Attempt);
            if (held.count(call.Result.Id)) {
                ++result.Made;
                plan.Products()[one.Product].Current = std::move(call.Result);
                continue;
            }
            if (round + 1 >= MaxCreateRounds) {
                Failed(call,
                    "PayPal answered with the link " + PrintableText(call.Result.Id)
                        + ", which the account does not hold: no link was made for it; run the sync again",
                    result);
                continue;
            }
            // PayPal's answer to an earlier request of this id, whose link is
            // gone: the next attempt is a request of its own.
            TLinkCall next = call;
            next.Done = false;
            next.Error.clear();
            next.Result = {};
            next.Attempt = attempt + 1;
            next.RequestId = TLinkPlan::RequestId(FOptions.Account, next.Content, next.Attempt);
            again.push_back(std::move(next));
            againProducts.push_back(one.Product);
        }
        made.clear();
        if (again.empty())
            break;
        // The attempts used are in the file before the next is sent: a kill
        // cannot make the next run send one of them again.
        WriteLinksFile(plan, true);
        FApi.RunCalls(again, [&](TLinkCall& call) {
            if (!call.Done) {
                Failed(call, call.Error, result);
                return;
            }
            made.push_back({ againProducts[static_cast<std::size_t>(&call - again.data())], call });
        });
    }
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

void TLinkSync::WriteLinksFile(const TLinkPlan& plan, bool final)
{
    std::vector<TPaymentLinkRow> rows;
    std::set<std::string> written;
    const auto add = [&](const TPaymentResource& link) {
        TPaymentLinkRow row = RowOf(link);
        const auto attempt = FAttempts.find(row.ProductId);
        row.Attempt = std::to_string(attempt != FAttempts.end() ? attempt->second : 0);
        written.insert(row.ProductId);
        rows.push_back(std::move(row));
    };
    for (const TPlannedProduct& product : plan.Products()) {
        if (product.Current)
            add(*product.Current);
    }
    // The links made for products that left the job stay known as this
    // program's until they are deleted; no page matches them.
    for (std::size_t i = 0; i < plan.LeftOver().size(); ++i) {
        if (i >= FDeleted.size() || !FDeleted[i])
            add(plan.LeftOver()[i].Link);
    }
    // A product whose links are all gone keeps its attempts, so that its next
    // link is asked for under a request id of its own.
    for (const auto& [productId, attempt] : FAttempts) {
        if (written.count(productId))
            continue;
        TPaymentLinkRow gone;
        gone.ProductId = productId;
        gone.Status = DeletedLinkStatus;
        gone.Attempt = std::to_string(attempt);
        rows.push_back(std::move(gone));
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
