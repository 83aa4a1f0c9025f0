/*
 * Checks a payment job against PayPal's Buy Now button rules and words the result for the user.
 * TRuleContext::OfFolder first gathers what lies outside the job: the site, the facts of two
 * certificates and the current time. CheckJobForPayPal then runs CheckSettings and CheckProduct,
 * which append to one shared list of problems. Setting problems leave Product empty, and that is
 * how Line and RuleProblemLines tell them from product problems. RuleProblemLines groups by the
 * exact Rule text, so values that differ from product to product belong in Detail.
 */
#include "generate/PayPalRules.h"

#include "base/AsciiText.h"
#include "base/PrintableText.h"
#include "base/Utf8Text.h"
#include "generate/PaymentCommandLine.h"
#include "job/AmountText.h"
#include "job/PayPalAmount.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace dodediz {

namespace {

using TSeverity = TRuleProblem::TSeverity;

// The currencies PayPal takes:
// https://developer.paypal.com/api/rest/reference/currency-codes/
constexpr std::array<std::string_view, 25> PayPalCurrencies { "AUD", "BRL", "CAD", "CNY", "CZK", "DKK", "EUR", "HKD",
    "HUF", "ILS", "JPY", "MYR", "MXN", "TWD", "NZD", "NOK", "PHP", "PLN", "GBP", "RUB", "SGD", "SEK", "CHF", "THB",
    "USD" };

// lc: "2-character country code", or a 5-character locale code for the
// languages of some countries:
// https://developer.paypal.com/api/nvp-soap/paypal-payments-standard/integration-guide/Appx-websitestandard-htmlvariables/
// https://developer.paypal.com/api/rest/reference/country-codes/
// https://developer.paypal.com/api/rest/reference/locale-codes/
constexpr std::string_view CountryCodes
    = "AD AE AG AI AL AM AO AR AT AU AW AZ BA BB BE BF BG BH BI BJ BM BN BO BR BS BT "
      "BW BY BZ CA CD CG CH CI CK CL CM CN CO CR CV CY CZ DE DJ DK DM DO DZ EC EE EG "
      "ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GI GL GM GN GP GR GT GW GY HK HN HR "
      "HU ID IE IL IN IS IT JM JO JP KE KG KH KI KM KN KR KW KY KZ LA LC LI LK LS LT "
      "LU LV MA MC MD ME MG MH MK ML MN MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG "
      "NI NL NO NP NR NU NZ OM PA PE PF PG PH PL PM PN PT PW PY QA RE RO RS RU RW SA "
      "SB SC SE SG SH SI SJ SK SL SM SN SO SR ST SV SZ TC TD TG TH TJ TM TN TO TR TT "
      "TV TW TZ UA UG US UY VA VC VE VG VN VU WF WS YE YT ZA ZM ZW C2";
constexpr std::string_view LocaleCodes = "da_DK he_IL id_ID ja_JP no_NO pt_BR ru_RU sv_SE th_TH zh_CN zh_HK zh_TW "
                                         "en_US en_GB en_AU en_CA fr_FR fr_CA de_DE es_ES es_XC fr_XC it_IT nl_NL "
                                         "pl_PL pt_PT zh_XC";
// item_name and item_number: "127 single-byte characters" (same page).
constexpr std::size_t MaxItemBytes = 127;
// A certificate that ends this soon is renewed now.
constexpr std::time_t RenewDays = 30;

// Looks for `code` as a whole word of a blank-separated list, case included. A code with a blank
// in it is turned down first, because "AD AE" would otherwise match across two neighbours.
bool InList(std::string_view list, std::string_view code)
{
    if (code.empty() || code.find(' ') != std::string_view::npos)
        return false;
    // A hit inside a longer word does not end the search: "en" is found in "en_US", but '_'
    // follows it, so the search goes on from the next character.
    for (std::size_t at = list.find(code); at != std::string_view::npos; at = list.find(code, at + 1)) {
        const bool starts = at == 0 || list[at - 1] == ' ';
        const bool ends = at + code.size() == list.size() || list[at + code.size()] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

// A setting the job file left empty reads back as "0".
bool IsEmptySetting(std::string_view value)
{
    // Trimmed before the test, so that blanks around a lone "0" do not make it look like a real
    // value.
    value = TrimBlanksAndControls(value);
    return value.empty() || value == "0";
}

// A test of shape, not of the full address grammar: one '@' with text before it, a dot inside the
// domain and no blank, tab or separator anywhere.
bool IsEmailAddress(std::string_view text)
{
    const std::size_t at = text.find('@');
    if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view domain = text.substr(at + 1);
    const std::size_t dot = domain.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 2 <= domain.size()
        && text.find_first_of(" \t,;<>\"") == std::string_view::npos;
}

// A PayPal merchant (payer) id: 13 capital letters and digits.
bool IsMerchantId(std::string_view text)
{
    return text.size() == 13 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool IsHttpsAddress(std::string_view url)
{
    constexpr std::string_view Scheme = "https://";
    // The length test comes first, so that there is a character after the scheme to look at. The
    // bare scheme fails here, and so does one followed by a third slash, which has no host.
    if (url.size() <= Scheme.size() || !SameIgnoringAsciiCase(url.substr(0, Scheme.size()), Scheme)
        || url[Scheme.size()] == '/')
        return false;
    // Without the cast, the bytes of non-ASCII letters would be negative where char is signed and
    // would count as control characters.
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// User text for a message: cut to 200 bytes before it is made printable, so that a huge value does
// not swamp the line.
std::string Shown(std::string_view text)
{
    return PrintableText(Utf8Prefix(text, 200));
}

// The day in UTC, matching how ReadCertificateFacts turns the certificate's time into a time_t.
std::string DateText(std::time_t time)
{
    std::tm tm {};
#ifdef _WIN32
    gmtime_s(&tm, &time);
#else
    gmtime_r(&time, &tm);
#endif
    char text[16];
    // strftime returns 0 when the text does not fit, and the buffer's contents cannot be relied on
    // then. A four-digit year needs 10 characters and the NUL, well within 16.
    return std::strftime(text, sizeof text, "%Y-%m-%d", &tm) ? text : "an unreadable date";
}

void CheckSettings(const TProject& job, const TRuleContext& context, std::vector<TRuleProblem>& problems)
{
    const auto add = [&problems](TSeverity severity, std::string rule) {
        problems.push_back({ severity, std::move(rule), {}, {} });
    };
    const std::string& business = job.GetPayPalUsername();
    // Emptiness is tested before the form, so a username that was not filled in gives one error
    // and not a warning as well.
    if (IsEmptySetting(business))
        add(TSeverity::Error, "the PayPal username (business) is empty: PayPal would not know whom to pay");
    else if (!IsEmailAddress(business) && !IsMerchantId(business))
        add(TSeverity::Warning,
            "the PayPal username \"" + Shown(business)
                + "\" is neither an e-mail address nor a PayPal merchant id (13 capital letters and digits)");
    if (IsEmptySetting(job.GetCertId()))
        add(TSeverity::Error, "cert_id is empty: PayPal would not know which of your certificates signed the button");
    // The comparison is exact: "usd" is reported although "USD" is in the table.
    if (std::find(PayPalCurrencies.begin(), PayPalCurrencies.end(), job.GetCurrency()) == PayPalCurrencies.end())
        add(TSeverity::Error, "the currency \"" + Shown(job.GetCurrency()) + "\" is not one PayPal takes");
    const std::string& location = job.GetLocation();
    if (!InList(CountryCodes, location) && !InList(LocaleCodes, location))
        add(TSeverity::Warning,
            "the location \"" + Shown(location)
                + "\" is not one of PayPal's country codes (US) or locale codes (en_US)");
    for (const auto& [name, url] : { std::pair<const char*, const std::string&> { "return", job.GetReturnUrl() },
             { "cancel", job.GetCancelUrl() } }) {
        // The address is judged as ButtonValue leaves it, so blanks at its ends do not count
        // against it; the message still shows what the job holds.
        if (!IsHttpsAddress(ButtonValue(url)))
            add(TSeverity::Warning,
                std::string("the ") + name + " address \"" + Shown(url)
                    + "\" is not an absolute https:// address: PayPal may not send the buyer back to it");
    }
    // The PayPal certificate is made for one site: its id does not decrypt
    // on the other ("We were unable to decrypt the certificate id").
    if (context.PayPalCert) {
        const std::string& name = context.PayPalCert->CommonName;
        // The sandbox mark wins when a name holds both. A name with neither mark, such as the
        // empty one of a certificate without a common name, raises no problem about the site.
        const bool sandboxCert = name.find("sandbox_api") != std::string::npos;
        const bool liveCert = !sandboxCert && name.find("live_api") != std::string::npos;
        if (sandboxCert && !context.Sandbox)
            add(TSeverity::Error,
                "paypal_cert_pem.txt is PayPal's sandbox certificate (CN=" + Shown(name)
                    + "), but the pages post to the live site: download the live one, or set DODEDIZ_SANDBOX=1");
        if (liveCert && context.Sandbox)
            add(TSeverity::Error,
                "paypal_cert_pem.txt is PayPal's live certificate (CN=" + Shown(name)
                    + "), but the pages post to the sandbox (DODEDIZ_SANDBOX=1): download the sandbox one");
    }
    // The pairs hold pointers to the context's certificates, so the optionals are not copied; one
    // that could not be read is skipped.
    for (const auto& [fileName, cert] : { std::pair { "my-pubcert.pem", &context.SellerCert },
             std::pair { "paypal_cert_pem.txt", &context.PayPalCert } }) {
        // Warns when less than 30 days (2,592,000 seconds) are left: 29 days do, exactly 30 do
        // not. The first comparison leaves out a certificate whose end has passed.
        if (*cert && (*cert)->NotAfter >= context.Now && (*cert)->NotAfter - context.Now < RenewDays * 24 * 3600)
            add(TSeverity::Warning,
                std::string("the certificate in ") + fileName + " expires on " + DateText((*cert)->NotAfter)
                    + ": renew it now");
    }
}

void CheckProduct(const TProject& job, const TProduct& product, std::vector<TRuleProblem>& problems)
{
    const auto add = [&](std::string rule, std::string detail) {
        problems.push_back({ TSeverity::Error, std::move(rule), product.GetName(), std::move(detail) });
    };
    const std::string& currency = job.GetCurrency();
    const std::string amount = AmountToText(product.GetAmount());
    // Zero and negative amounts stop at this branch, so a product gets at most one problem about
    // its amount. 19.95 in a currency without decimals goes on to the next branch and is reported
    // there, with "19.95" as the detail.
    if (!(product.GetAmount() > 0))
        add("an amount of zero or below", amount);
    else if (!PayPalAmountValue(product.GetAmount(), currency))
        add(CurrencyDecimals(currency) == 0 ? "an amount with decimals, which " + Shown(currency) + " does not take"
                                            : "an amount with more than the two decimals " + Shown(currency) + " takes",
            amount);
    // PayPal counts the bytes of what the button carries.
    const std::size_t nameBytes = ButtonValue(product.GetName()).size();
    // Bytes are counted, not letters, after ButtonValue has trimmed the ends: 127 bytes pass,
    // while 64 letters of two bytes each make 128 and are reported.
    if (nameBytes > MaxItemBytes)
        add("an item_name over PayPal's 127 bytes", std::to_string(nameBytes) + " bytes");
    const std::size_t idBytes = ButtonValue(product.GetId()).size();
    if (idBytes > MaxItemBytes)
        add("an item_number over PayPal's 127 bytes", std::to_string(idBytes) + " bytes");
}

} // namespace

std::string TRuleProblem::Line() const
{
    const std::string kind = IsError() ? "error: " : "warning: ";
    // A setting's problem ends here. A product's reads like: error: "Mug" (19.95): followed by the
    // rule, and the parentheses go when there is no detail.
    if (Product.empty())
        return kind + Rule;
    return kind + "\"" + Shown(Product) + "\"" + (Detail.empty() ? "" : " (" + Detail + ")") + ": " + Rule;
}

// Tries the bytes as PEM first, then as DER. A file that cannot be read, is neither format or has
// an unusable end date gives nothing, and no exception derived from std::exception escapes from
// the reading.
std::optional<TCertificateFacts> ReadCertificateFacts(const std::string& fileName)
{
    std::string bytes;
    try {
        bytes = ReadWholeFile(fileName, { TLinkRule::Follow, 1u << 20 });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The BIO reads `bytes` in place and does not copy it, so the string must stay unchanged and
    // outlive it; being declared earlier, it is destroyed later.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), BIO_free);
    if (!bio)
        return std::nullopt;
    X509* read = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!read) {
        // d2i_X509 moves the pointer it is given, hence a separate one. It starts again at the
        // first byte, whatever the PEM attempt took from the BIO.
        const auto* der = reinterpret_cast<const unsigned char*>(bytes.data());
        read = d2i_X509(nullptr, &der, static_cast<long>(bytes.size()));
    }
    // Takes ownership from whichever parser succeeded, so each return below frees the certificate.
    const std::unique_ptr<X509, decltype(&X509_free)> cert(read, X509_free);
    if (!cert)
        return std::nullopt;
    TCertificateFacts facts;
    char name[256] {};
    // A missing common name is no failure: CommonName stays empty and the end date is still
    // returned. The call ends the text with a NUL and cuts it to fit the buffer.
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, name, sizeof name) > 0)
        facts.CommonName = name;
    std::tm tm {};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(cert.get()), &tm) != 1)
        return std::nullopt;
#ifdef _WIN32
    // The broken-down time is in UTC. mktime would read it as local time and shift the end by the
    // zone's offset.
    facts.NotAfter = _mkgmtime(&tm);
#else
    facts.NotAfter = timegm(&tm);
#endif
    return facts;
}

TRuleContext TRuleContext::OfFolder(const std::string& folder)
{
    // An empty folder must add no slash: "/my-pubcert.pem" would name a file in the root
    // directory.
    const auto in = [&folder](const char* name) { return folder.empty() ? std::string(name) : folder + "/" + name; };
    TRuleContext context;
    const char* sandbox = std::getenv("DODEDIZ_SANDBOX");
    // Nothing but the exact text "1" chooses the sandbox; unset, empty or "true" means the live
    // site.
    context.Sandbox = sandbox && std::strcmp(sandbox, "1") == 0;
    context.SellerCert = ReadCertificateFacts(in("my-pubcert.pem"));
    context.PayPalCert = ReadCertificateFacts(in("paypal_cert_pem.txt"));
    context.Now = std::time(nullptr);
    return context;
}

std::vector<TRuleProblem> CheckJobForPayPal(const TProject& job, int count, const TRuleContext& context)
{
    std::vector<TRuleProblem> problems;
    CheckSettings(job, context, problems);
    // A count above the number of products is cut to the list, and one of zero or below leaves the
    // settings' problems alone.
    for (int i = 0; i < count && i < job.ProductCount(); ++i)
        CheckProduct(job, job.GetProduct(i), problems);
    return problems;
}

std::string RuleProblemLines(const std::vector<TRuleProblem>& problems)
{
    // Each rule once, in the order first met, with its first products.
    constexpr std::size_t Named = 2;
    // The map sorts its keys, so the order in which the rules were first met is kept apart. The
    // map's pointers refer into `problems`, which must not change while they are used.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const TRuleProblem*>> byRule;
    for (const TRuleProblem& problem : problems) {
        // The severity is part of the key, so an error and a warning with the same words stay two
        // lines.
        const std::string key = (problem.IsError() ? "error: " : "warning: ") + problem.Rule;
        if (byRule[key].empty())
            order.push_back(key);
        byRule[key].push_back(&problem);
    }
    std::string text;
    for (const std::string& key : order) {
        const std::vector<const TRuleProblem*>& concerned = byRule[key];
        text += text.empty() ? "" : "\r";
        text += key;
        if (concerned.front()->Product.empty())
            continue;
        text += ": ";
        for (std::size_t i = 0; i < concerned.size() && i < Named; ++i) {
            const TRuleProblem& problem = *concerned[i];
            // With two products the text is "A" and "B". With three it is "A", "B" and 1 more: the
            // comma is used because the closing " and " comes after the loop.
            if (i > 0)
                text += concerned.size() == 2 ? " and " : ", ";
            text += "\"" + Shown(problem.Product) + "\"" + (problem.Detail.empty() ? "" : " (" + problem.Detail + ")");
        }
        if (concerned.size() > Named)
            text += " and " + std::to_string(concerned.size() - Named) + " more";
    }
    return text;
}

} // namespace dodediz
