#include "links/TLinkSync.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "base/PrintableText.h"
#include "base/Utf8Text.h"
#include "generate/PaymentCommandLine.h"
#include "job/AmountText.h"
#include "job/PayPalAmount.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"

#include <charconv>
#include <chrono>
#include <set>

#include <openssl/evp.h>

namespace dodediz {

namespace {

// PayPal's limit on a button's item_name and item_number, which the link's
// name and product id keep too: the payment resource pages give no other.
// https://developer.paypal.com/api/nvp-soap/paypal-payments-standard/integration-guide/Appx-websitestandard-htmlvariables/
constexpr std::size_t MaxNameBytes = 127;
// The links file is written at most this often while calls end.
constexpr std::chrono::milliseconds FileInterval { 250 };

std::string Quoted(const TProduct& product)
{
    return "\"" + PrintableText(Utf8Prefix(product.GetName(), 200)) + "\" ("
        + PrintableText(Utf8Prefix(product.GetId(), 200)) + ")";
}

// Why PayPal would refuse the text as a name or product id, or "".
std::string TextProblem(std::string_view text, const char* what)
{
    if (TrimBlanksAndControls(text).empty())
        return std::string("its ") + what + " is empty";
    if (text.size() > MaxNameBytes)
        return std::string("its ") + what + " is " + std::to_string(text.size())
            + " bytes long, over PayPal's limit of " + std::to_string(MaxNameBytes);
    if (!IsValidUtf8(text))
        return std::string("its ") + what + " is not UTF-8 text";
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return std::string("its ") + what + " holds a line break";
    }
    return {};
}

// A return address PayPal can send the buyer to: an absolute http(s) one.
std::string ReturnAddress(std::string_view url)
{
    url = TrimBlanksAndControls(url);
    const bool web = (url.size() > 7 && SameIgnoringAsciiCase(url.substr(0, 7), "http://"))
        || (url.size() > 8 && SameIgnoringAsciiCase(url.substr(0, 8), "https://"));
    if (!web || url.size() > 2048)
        return {};
    for (char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
            return {};
    }
    return std::string(url);
}

double ValueOf(const std::string& text)
{
    double value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// Whether the link sells what the product is to sell; PayPal may write
// "20" for "20.00".
bool SameSale(const TLinkContent& link, const TLinkContent& wanted)
{
    return link.Name == wanted.Name && link.ProductId == wanted.ProductId
        && SameIgnoringAsciiCase(link.Currency, wanted.Currency) && ValueOf(link.Value) == ValueOf(wanted.Value)
        && link.ReturnUrl == wanted.ReturnUrl && link.CollectShipping == wanted.CollectShipping;
}

std::string Hex(const unsigned char* bytes, unsigned length)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text.push_back(Digits[bytes[i] >> 4]);
        text.push_back(Digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace

std::string TLinkSyncResult::Summary() const
{
    return "made " + std::to_string(Made) + ", changed " + std::to_string(Changed) + ", unchanged "
        + std::to_string(Unchanged) + ", deleted " + std::to_string(Deleted);
}

// What the sync found and is to do.
struct TLinkSync::TPlan {
    // Each product's link as PayPal holds it, in the job's order.
    std::vector<std::optional<TPaymentResource>> Current;
    std::vector<TLinkCall> Calls;
    // The product of each call; for a delete, -1 - its left-over link.
    std::vector<int> CallProduct;
    // Links this program made that no product keeps: the product left the
    // job, or another link of the same product is kept.
    std::vector<TPaymentResource> LeftOver;
    std::vector<bool> Deleted; // of each left-over link
    int OthersLeftAlone = 0;
};

TLinkSync::TLinkSync(const TProject& job, IPaymentLinksApi& api, ILinkSyncReport& report, TLinkSyncOptions options)
    : FJob(job)
    , FApi(api)
    , FReport(report)
    , FOptions(std::move(options))
{
}

std::optional<TLinkContent> TLinkSync::ContentOf(const TProduct& product, const TProject& job, std::string& problem)
{
    const TJobSettings& settings = job.GetSettings();
    TLinkContent content;
    // The name and id as the page's button carries them.
    content.Name = ButtonValue(product.GetName());
    content.ProductId = ButtonValue(product.GetId());
    problem = TextProblem(content.Name, "name");
    if (problem.empty())
        problem = TextProblem(content.ProductId, "id");
    if (!problem.empty())
        return std::nullopt;
    const auto value = PayPalAmountValue(product.GetAmount(), settings.Currency);
    if (!value) {
        const std::string amount = AmountToText(product.GetAmount());
        if (!(product.GetAmount() > 0))
            problem = "amount " + amount + " is not above zero";
        else if (CurrencyDecimals(settings.Currency) == 0)
            problem = "amount " + amount + " has decimals, which " + settings.Currency + " does not take";
        else
            problem = "amount " + amount + " has more than the two decimals " + settings.Currency + " takes";
        return std::nullopt;
    }
    content.Value = *value;
    content.Currency = settings.Currency;
    for (char& c : content.Currency)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    content.ReturnUrl = ReturnAddress(settings.ReturnUrl);
    content.CollectShipping = settings.Shipping;
    return content;
}

std::string TLinkSync::RequestId(const std::string& account, const TLinkContent& content)
{
    std::string data = "dodediz payment link";
    for (const std::string* part :
        { &account, &content.ProductId, &content.Name, &content.Value, &content.Currency, &content.ReturnUrl }) {
        data.push_back('\0');
        data += *part;
    }
    data.push_back(content.CollectShipping ? '1' : '0');
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw EDodedizError("Out of memory");
    // ^[0-9a-zA-Z_-]+$, at most 108 characters:
    // https://developer.paypal.com/api/payment-links-buttons/v1/payment-resources-post
    return "dodediz-" + Hex(digest, length);
}

std::vector<std::optional<TLinkContent>> TLinkSync::WantedContents(TLinkSyncResult& result)
{
    const std::string& currency = FJob.GetSettings().Currency;
    if (currency.size() != 3 || currency == "0")
        throw EDodedizError("the job has no currency: set one (dodediz-job set JOB --currency USD, or the window)");
    // One link per product Id: two products of one Id would share it.
    std::map<std::string, int> firstWithId;
    for (int i = 0; i < FJob.ProductCount(); ++i) {
        const TProduct& product = FJob.GetProduct(i);
        const auto [at, isNew] = firstWithId.emplace(ButtonValue(product.GetId()), i);
        if (!isNew)
            throw EDodedizError("the products " + Quoted(FJob.GetProduct(at->second)) + " and " + Quoted(product)
                + " share the id \"" + PrintableText(Utf8Prefix(product.GetId(), 200))
                + "\": a Payment Link belongs to one product, so give each its own id; no link was made or changed");
    }
    std::vector<std::optional<TLinkContent>> wanted;
    wanted.reserve(static_cast<std::size_t>(FJob.ProductCount()));
    for (int i = 0; i < FJob.ProductCount(); ++i) {
        std::string problem;
        wanted.push_back(ContentOf(FJob.GetProduct(i), FJob, problem));
        if (!wanted.back()) {
            FReport.Line(Quoted(FJob.GetProduct(i)) + ": " + problem + ": no link is made or changed for it");
            result.Failed = true;
        }
    }
    return wanted;
}

std::vector<TPaymentLinkRow> TLinkSync::KnownRows()
{
    FHadFile = HasPaymentLinksFile(FOptions.Folder);
    if (!FHadFile)
        return {};
    try {
        const std::string fileName
            = FOptions.Folder.empty() ? PaymentLinksFileName : FOptions.Folder + "/" + PaymentLinksFileName;
        FWrittenText = ReadWholeFile(fileName, { TLinkRule::Refuse, 64u << 20 });
        return ReadPaymentLinks(FWrittenText, fileName);
    } catch (const std::exception& error) {
        FReport.Line(std::string(error.what()) + ": the file is made anew from PayPal's list");
        return {};
    }
}

TLinkSync::TPlan TLinkSync::MakePlan(const std::vector<std::optional<TLinkContent>>& wanted,
    const std::vector<TPaymentLinkRow>& known, std::vector<TPaymentResource> remote)
{
    std::set<std::string> knownResources;
    std::set<std::string> knownProducts;
    for (const TPaymentLinkRow& row : known) {
        knownResources.insert(row.ResourceId);
        knownProducts.insert(row.ProductId);
    }
    std::map<std::string, std::vector<TPaymentResource*>> byProduct;
    for (TPaymentResource& resource : remote)
        byProduct[resource.Content.ProductId].push_back(&resource);

    TPlan plan;
    plan.Current.resize(wanted.size());
    std::set<std::string> jobIds;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const TProduct& product = FJob.GetProduct(static_cast<int>(i));
        const std::string id = ButtonValue(product.GetId());
        jobIds.insert(id);
        std::vector<TPaymentResource*>& links = byProduct[id];
        // The link the file knows, else an active one, else any.
        TPaymentResource* kept = nullptr;
        for (TPaymentResource* link : links) {
            if (!kept || (knownResources.count(link->Id) && !knownResources.count(kept->Id))
                || (link->Status == "ACTIVE" && kept->Status != "ACTIVE" && !knownResources.count(kept->Id)))
                kept = link;
        }
        for (TPaymentResource* link : links) {
            if (link != kept)
                plan.LeftOver.push_back(*link);
        }
        if (kept)
            plan.Current[i] = *kept;
        if (!wanted[i] || (kept && SameSale(kept->Content, *wanted[i])))
            continue;
        TLinkCall call;
        call.Kind = kept ? TLinkCall::TKind::Replace : TLinkCall::TKind::Create;
        call.ResourceId = kept ? kept->Id : std::string();
        call.Content = *wanted[i];
        call.RequestId = RequestId(FOptions.Account, *wanted[i]);
        call.Label = Quoted(product);
        plan.Calls.push_back(std::move(call));
        plan.CallProduct.push_back(static_cast<int>(i));
    }
    for (const TPaymentResource& resource : remote) {
        if (jobIds.count(resource.Content.ProductId))
            continue;
        if (knownResources.count(resource.Id) || knownProducts.count(resource.Content.ProductId))
            plan.LeftOver.push_back(resource);
        else
            ++plan.OthersLeftAlone;
    }
    return plan;
}

void TLinkSync::ListLeftOver(const TPlan& plan)
{
    for (const TPaymentResource& link : plan.LeftOver) {
        FReport.Line("the link " + PrintableText(link.Id) + " for the product id \""
            + PrintableText(Utf8Prefix(link.Content.ProductId, 200)) + "\" is no product's link of this job"
            + (FOptions.Prune ? "" : ": --prune deletes it"));
    }
    if (plan.OthersLeftAlone > 0)
        FReport.Line(std::to_string(plan.OthersLeftAlone)
            + " other Payment Links of the account were not made for this job: left alone");
}

void TLinkSync::RunPlan(TPlan& plan, TLinkSyncResult& result)
{
    plan.Deleted.assign(plan.LeftOver.size(), false);
    if (FOptions.Prune) {
        for (const TPaymentResource& link : plan.LeftOver) {
            TLinkCall call;
            call.Kind = TLinkCall::TKind::Delete;
            call.ResourceId = link.Id;
            call.Label = "the link " + PrintableText(link.Id);
            plan.Calls.push_back(std::move(call));
            plan.CallProduct.push_back(-1 - static_cast<int>(&link - plan.LeftOver.data()));
        }
    }
    if (FOptions.DryRun) {
        for (const TLinkCall& call : plan.Calls) {
            const char* verb = call.Kind == TLinkCall::TKind::Create ? "would make a link for "
                : call.Kind == TLinkCall::TKind::Replace             ? "would change the link of "
                                                                     : "would delete ";
            FReport.Line(verb + call.Label);
            (call.Kind == TLinkCall::TKind::Create           ? result.Made
                    : call.Kind == TLinkCall::TKind::Replace ? result.Changed
                                                             : result.Deleted)++;
        }
        return;
    }
    int ended = 0;
    auto lastWrite = std::chrono::steady_clock::now();
    FReport.BeginProgress(static_cast<int>(plan.Calls.size()));
    FApi.RunCalls(plan.Calls, [&](TLinkCall& call) {
        FReport.ShowProgress(++ended);
        if (!call.Done) {
            result.Failed = true;
            FReport.Line(call.Label + ": " + call.Error);
            return;
        }
        const int product = plan.CallProduct[static_cast<std::size_t>(&call - plan.Calls.data())];
        if (call.Kind == TLinkCall::TKind::Delete) {
            plan.Deleted[static_cast<std::size_t>(-1 - product)] = true;
            ++result.Deleted;
            return;
        }
        (call.Kind == TLinkCall::TKind::Create ? result.Made : result.Changed)++;
        std::optional<TPaymentResource>& current = plan.Current[static_cast<std::size_t>(product)];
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
    });
    FReport.EndProgress();
}

void TLinkSync::WriteLinksFile(const TPlan& plan, bool final)
{
    const auto rowOf = [](const TPaymentResource& link) {
        return TPaymentLinkRow { link.Content.ProductId, link.Content.Name, link.Content.Value, link.Content.Currency,
            link.Id, link.PaymentLink, link.Status };
    };
    std::vector<TPaymentLinkRow> rows;
    for (const std::optional<TPaymentResource>& link : plan.Current) {
        if (link)
            rows.push_back(rowOf(*link));
    }
    // The links made for products that left the job stay known as this
    // program's until they are deleted; no page matches them.
    for (std::size_t i = 0; i < plan.LeftOver.size(); ++i) {
        if (!plan.Deleted[i])
            rows.push_back(rowOf(plan.LeftOver[i]));
    }
    const std::string text = PaymentLinksText(rows);
    if (text == FWrittenText || (rows.empty() && !FHadFile))
        return;
    const std::string fileName
        = FOptions.Folder.empty() ? PaymentLinksFileName : FOptions.Folder + "/" + PaymentLinksFileName;
    // The name is ours in the working folder: never written through a link.
    try {
        WriteFileAtomically(fileName, text, { TLinkRule::Refuse, final });
    } catch (const EFileError& error) {
        throw EDodedizError("cannot write \"" + fileName + "\": " + error.Reason());
    }
    FWrittenText = text;
    FHadFile = true;
}

TLinkSyncResult TLinkSync::Run()
{
    TLinkSyncResult result;
    const std::vector<std::optional<TLinkContent>> wanted = WantedContents(result);
    const std::vector<TPaymentLinkRow> known = KnownRows();
    TPlan plan = MakePlan(wanted, known, FApi.ListResources());
    ListLeftOver(plan);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] && plan.Current[i] && SameSale(plan.Current[i]->Content, *wanted[i]))
            ++result.Unchanged;
    }
    RunPlan(plan, result);
    if (!FOptions.DryRun)
        WriteLinksFile(plan, true);
    return result;
}

} // namespace dodediz
