/*
 * Compares the job's products with the links the account holds and turns the differences into a
 * list of calls, sending none itself. The constructor first refuses a job that cannot have links,
 * then indexes the file's rows and the account's links by product id, and plans the products one
 * by one in job order. Planning a product picks the link it keeps, records further ones as left
 * over and queues a create or replace where needed. Each queued call has a matching target entry
 * that leads back to its product or left-over link. Deletes join the queue later, on request.
 */
#include "links/TLinkPlan.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "base/PrintableText.h"
#include "base/Utf8Text.h"
#include "generate/PaymentCommandLine.h"
#include "job/AmountText.h"
#include "job/PayPalAmount.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include <openssl/evp.h>

namespace dodediz {

namespace {

// PayPal's limit on a button's item_name and item_number, which the link's
// name and product id keep too: the payment resource pages give no other.
// https://developer.paypal.com/api/nvp-soap/paypal-payments-standard/integration-guide/Appx-websitestandard-htmlvariables/
constexpr std::size_t MaxNameBytes = 127;

// Why PayPal would refuse the text as a name or product id, or "".
std::string TextProblem(std::string_view text, const char* what)
{
    // The text may be empty after trimming although it has characters: a name of three blanks is
    // refused here.
    if (TrimBlanksAndControls(text).empty())
        return std::string("its ") + what + " is empty";
    // Bytes count, not letters: 64 two-byte letters make 128 bytes and are refused, while 127
    // plain ASCII letters pass.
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
    // An unusable address gives an empty string, not an error: the product is still planned, with
    // no return address in its content.
    url = TrimBlanksAndControls(url);
    const bool web = (url.size() > 7 && SameIgnoringAsciiCase(url.substr(0, 7), "http://"))
        || (url.size() > 8 && SameIgnoringAsciiCase(url.substr(0, 8), "https://"));
    if (!web || url.size() > 2048)
        return {};
    for (char c : url) {
        // Refuses blanks, control characters and everything outside ASCII, so an address with such
        // letters must already be percent-encoded.
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
            return {};
    }
    return std::string(url);
}

// Reads an amount as a number so that its spelling does not matter: "20" and "20.00" both give 20.
// Text that is not a number to its last character, such as "20 USD", gives -1.
double ValueOf(const std::string& text)
{
    double value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

std::string Hex(const unsigned char* bytes, unsigned length)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af".
        text.push_back(Digits[bytes[i] >> 4]);
        text.push_back(Digits[bytes[i] & 0x0F]);
    }
    return text;
}

// The attempt a row names: a small whole number, else 0 (a row edited by
// hand; the account's list makes up for it).
int AttemptNumber(std::string_view text)
{
    int attempt = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), attempt);
    // The whole text must be the number: "3" gives 3, while "", "3x", "-1" and "1000000" give 0.
    // The upper bound also keeps the later "attempt + 1" far from overflow.
    return error == std::errc() && end == text.data() + text.size() && attempt >= 0 && attempt < 1000000 ? attempt : 0;
}

// "1 Payment Link sells a product", "2 Payment Links sell products".
std::string Count(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

// Shows the product's own name and id, not their ButtonValue form, each cut to a bounded length so
// that a long one cannot swamp a message.
std::string TLinkPlan::Label(const TProduct& product)
{
    return "\"" + PrintableText(Utf8Prefix(product.GetName(), 200)) + "\" ("
        + PrintableText(Utf8Prefix(product.GetId(), 200)) + ")";
}

// Decides between leaving a link alone and replacing it. The link's status and address take no
// part, as they are not content; currency case and the spelling of the amount make no difference.
bool TLinkPlan::SameSale(const TLinkContent& link, const TLinkContent& wanted)
{
    return link.Name == wanted.Name && link.ProductId == wanted.ProductId
        && SameIgnoringAsciiCase(link.Currency, wanted.Currency) && ValueOf(link.Value) == ValueOf(wanted.Value)
        && link.ReturnUrl == wanted.ReturnUrl && link.CollectShipping == wanted.CollectShipping;
}

std::optional<TLinkContent> TLinkPlan::ContentOf(const TProduct& product, const TProject& job, std::string& problem)
{
    const TJobSettings& settings = job.GetSettings();
    TLinkContent content;
    // The name and id as the page's button carries them.
    content.Name = ButtonValue(product.GetName());
    content.ProductId = ButtonValue(product.GetId());
    // The checks run on the ButtonValue form, which is what gets sent. This also clears any
    // earlier text in `problem` when the name is fine; the id is looked at only then, so one
    // reason is told at a time.
    problem = TextProblem(content.Name, "name");
    if (problem.empty())
        problem = TextProblem(content.ProductId, "id");
    if (!problem.empty())
        return std::nullopt;
    // No value means that the currency cannot carry the amount. The branches below merely choose
    // the message, testing for zero or less first, since that reason holds whatever the currency.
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
    // Upper-cases ASCII letters without the locale, so "usd" and "USD" give the same content and
    // therefore the same request id.
    for (char& c : content.Currency)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    content.ReturnUrl = ReturnAddress(settings.ReturnUrl);
    content.CollectShipping = settings.Shipping;
    return content;
}

// Hashes everything that makes one create differ from another. Changing the order of the parts,
// the separators or the leading text changes every id, and a create repeated across that change
// would no longer be recognised as the same request.
std::string TLinkPlan::RequestId(const std::string& account, const TLinkContent& content, int attempt)
{
    std::string data = "dodediz payment link";
    for (const std::string* part :
        { &account, &content.ProductId, &content.Name, &content.Value, &content.Currency, &content.ReturnUrl }) {
        // The zero byte keeps neighbouring parts apart: without it, "ab" then "c" would hash like
        // "a" then "bc".
        data.push_back('\0');
        data += *part;
    }
    data.push_back(content.CollectShipping ? '1' : '0');
    // The first attempt keeps the id it always had.
    if (attempt > 0) {
        // Attempt 0 adds nothing to the data; attempt 1 adds a zero byte and "attempt 1", which
        // gives a wholly different digest.
        data.push_back('\0');
        data += "attempt " + std::to_string(attempt);
    }
    // The buffer fits any digest OpenSSL has. SHA-256 fills 32 bytes, hence 64 hex digits, and
    // with the 8 characters of the prefix the id is 72 long.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw EDodedizError("Out of memory");
    // ^[0-9a-zA-Z_-]+$, at most 108 characters:
    // https://developer.paypal.com/api/payment-links-buttons/v1/payment-resources-post
    return "dodediz-" + Hex(digest, length);
}

// Static, so that TLinkSync can run it before it reads the file or asks PayPal for the list; the
// constructor runs it again for other callers.
void TLinkPlan::CheckJob(const TProject& job)
{
    const std::string& currency = job.GetSettings().Currency;
    if (currency.size() != 3 || currency == "0")
        throw EDodedizError("the job has no currency: set one (dodediz-job set JOB --currency USD, or the window)");
    // One link per product Id: two products of one Id would share it.
    std::map<std::string, int> firstWithId;
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& product = job.GetProduct(i);
        // Ids are compared in their ButtonValue form, the one links are matched by. A failed
        // emplace leaves the first entry in place, so `at` leads to the earlier product for the
        // message.
        const auto [at, isNew] = firstWithId.emplace(ButtonValue(product.GetId()), i);
        if (!isNew)
            throw EDodedizError("the products " + Label(job.GetProduct(at->second)) + " and " + Label(product)
                + " share the id \"" + PrintableText(Utf8Prefix(product.GetId(), 200))
                + "\": a Payment Link belongs to one product, so give each its own id; no link was made or changed");
    }
}

TLinkPlan::TLinkPlan(const TProject& job, const std::string& account, const std::vector<TPaymentLinkRow>& known,
    const std::vector<TPaymentResource>& remote)
{
    // Must come first: with two products of one id, both would be handed the same group of links
    // below and could each plan a call for the same link.
    CheckJob(job);
    std::set<std::string> knownResources;
    std::set<std::string> knownProducts;
    for (const TPaymentLinkRow& row : known) {
        const int attempt = AttemptNumber(row.Attempt);
        // A product id seen for the first time starts at 0. Several rows of one product leave the
        // highest: attempts 0 and 2 give 2.
        int& highest = FKnownAttempts[row.ProductId];
        highest = std::max(highest, attempt);
        if (!row.ResourceId.empty())
            FResourceAttempts[row.ResourceId] = attempt;
        // A link gone tells the attempts, not that a product's links are
        // this program's.
        if (row.Status == DeletedLinkStatus)
            continue;
        knownResources.insert(row.ResourceId);
        knownProducts.insert(row.ProductId);
    }
    // The pointers lead into `remote`, which outlives this constructor; what the plan keeps of a
    // link is copied.
    std::map<std::string, std::vector<const TPaymentResource*>> byProduct;
    for (const TPaymentResource& resource : remote)
        byProduct[resource.Content.ProductId].push_back(&resource);

    // Sized before the loop because PlanProduct fills the entry at its index and does not append.
    FProducts.resize(static_cast<std::size_t>(job.ProductCount()));
    std::set<std::string> jobIds;
    for (std::size_t i = 0; i < FProducts.size(); ++i) {
        const TProduct& product = job.GetProduct(static_cast<int>(i));
        const std::string id = ButtonValue(product.GetId());
        jobIds.insert(id);
        // The lookup makes an empty group for a product without links, which PlanProduct takes as
        // a link to create.
        PlanProduct(i, product, job, account, byProduct[id], knownResources);
    }
    for (const TPaymentResource& resource : remote) {
        if (jobIds.count(resource.Content.ProductId))
            continue;
        // Either sign is enough to claim a link: its own id in a live row, or a product id that a
        // live row names. Anything else is merely counted, so DeleteLeftOver cannot reach it.
        if (knownResources.count(resource.Id) || knownProducts.count(resource.Content.ProductId))
            FLeftOver.push_back({ resource, TLeftOverLink::TWhy::ProductGone });
        else
            ++FOthersLeftAlone;
    }
}

void TLinkPlan::PlanProduct(std::size_t index, const TProduct& product, const TProject& job, const std::string& account,
    const std::vector<const TPaymentResource*>& links, const std::set<std::string>& knownResources)
{
    TPlannedProduct& planned = FProducts[index];
    planned.Label = Label(product);
    planned.Wanted = ContentOf(product, job, planned.Problem);
    // The link the file knows, else an active one, else any.
    const TPaymentResource* kept = nullptr;
    // The first link stands until a better one comes. With an active link the file does not know,
    // followed by an inactive one it knows, the second is kept; between two unknown links an
    // active one wins, and ties go to the earlier.
    for (const TPaymentResource* link : links) {
        if (!kept || (knownResources.count(link->Id) && !knownResources.count(kept->Id))
            || (link->Status == "ACTIVE" && kept->Status != "ACTIVE" && !knownResources.count(kept->Id)))
            kept = link;
    }
    for (const TPaymentResource* link : links) {
        if (link != kept)
            FLeftOver.push_back({ *link, TLeftOverLink::TWhy::SecondLink });
    }
    const auto knownAttempt = FKnownAttempts.find(ButtonValue(product.GetId()));
    if (kept) {
        planned.Current = *kept;
        // The link's own row is the best source; a link the file does not list takes the highest
        // attempt known for its product, or 0.
        const auto attempt = FResourceAttempts.find(kept->Id);
        planned.Attempt = attempt != FResourceAttempts.end() ? attempt->second
            : knownAttempt != FKnownAttempts.end()           ? knownAttempt->second
                                                             : 0;
    } else if (knownAttempt != FKnownAttempts.end()) {
        // Every link the file knows of it is gone: the next is a new one.
        planned.Attempt = knownAttempt->second + 1;
    }
    // A refused product gets no call, yet its current link and attempt are already recorded above,
    // so the links file still lists it.
    if (!planned.Wanted || (kept && SameSale(kept->Content, *planned.Wanted)))
        return;
    TLinkCall call;
    call.Kind = kept ? TLinkCall::TKind::Replace : TLinkCall::TKind::Create;
    call.ResourceId = kept ? kept->Id : std::string();
    call.Content = *planned.Wanted;
    call.Attempt = planned.Attempt;
    call.RequestId = RequestId(account, *planned.Wanted, planned.Attempt);
    call.Label = planned.Label;
    FCalls.push_back(std::move(call));
    // Pushed together with the call: FCalls and FCallTarget must stay the same length and order,
    // since both are read by one index.
    FCallTarget.push_back(static_cast<long>(index));
}

int TLinkPlan::AttemptOf(const TLeftOverLink& link) const
{
    const auto attempt = FResourceAttempts.find(link.Link.Id);
    return attempt != FResourceAttempts.end() ? attempt->second : 0;
}

std::optional<std::size_t> TLinkPlan::ProductOfCall(std::size_t call) const
{
    // An index beyond the calls throws std::out_of_range. Zero and above is a product, below zero
    // a left-over link.
    const long target = FCallTarget.at(call);
    return target >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(target)) : std::nullopt;
}

std::optional<std::size_t> TLinkPlan::LeftOverOfCall(std::size_t call) const
{
    const long target = FCallTarget.at(call);
    // Undoes the coding of DeleteLeftOver: the target -3 gives -1 + 3, the left-over link 2.
    return target < 0 ? std::optional<std::size_t>(static_cast<std::size_t>(-1 - target)) : std::nullopt;
}

int TLinkPlan::Unchanged() const
{
    // Counted afresh on every call from Current, which TLinkSync updates as calls succeed; it
    // therefore takes this number before it sends anything.
    return static_cast<int>(std::count_if(FProducts.begin(), FProducts.end(), [](const TPlannedProduct& product) {
        return product.Wanted && product.Current && SameSale(product.Current->Content, *product.Wanted);
    }));
}

int TLinkPlan::Refused() const
{
    return static_cast<int>(std::count_if(
        FProducts.begin(), FProducts.end(), [](const TPlannedProduct& product) { return !product.Wanted; }));
}

int TLinkPlan::CountCalls(TLinkCall::TKind kind) const
{
    return static_cast<int>(
        std::count_if(FCalls.begin(), FCalls.end(), [kind](const TLinkCall& call) { return call.Kind == kind; }));
}

void TLinkPlan::DeleteLeftOver()
{
    // A second pass would queue every delete twice.
    if (FDeletesAdded)
        return;
    FDeletesAdded = true;
    for (std::size_t i = 0; i < FLeftOver.size(); ++i) {
        TLinkCall call;
        call.Kind = TLinkCall::TKind::Delete;
        call.ResourceId = FLeftOver[i].Link.Id;
        call.Label = "the link " + PrintableText(FLeftOver[i].Link.Id);
        FCalls.push_back(std::move(call));
        // Shifted by one so that link 0 becomes -1 and cannot be mistaken for product 0.
        FCallTarget.push_back(-1 - static_cast<long>(i));
    }
}

std::string TLinkPlan::LeftOverText() const
{
    const auto gone = static_cast<int>(std::count_if(FLeftOver.begin(), FLeftOver.end(),
        [](const TLeftOverLink& link) { return link.Why == TLeftOverLink::TWhy::ProductGone; }));
    // There are just two reasons for a link to be left over, so the rest are second links; a third
    // reason would need its own count here.
    const int second = static_cast<int>(FLeftOver.size()) - gone;
    std::string text;
    if (gone > 0)
        text = Count(gone, "Payment Link sells a product that is no longer in the job",
            "Payment Links sell products that are no longer in the job");
    if (second > 0) {
        // The first clause has already named the Payment Links, so this one carries on with the
        // number alone.
        if (gone > 0)
            text += ", and " + Count(second, "is a second link of a product", "are second links of products");
        else
            text = Count(
                second, "Payment Link is a second link of a product", "Payment Links are second links of products");
    }
    return text;
}

} // namespace dodediz
