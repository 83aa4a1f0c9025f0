#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace dodediz {

class TProject;

// One way in which a job's pages break PayPal's button rules.
struct TRuleProblem {
    enum class TSeverity { Error, Warning };
    TSeverity Severity = TSeverity::Error;
    // What is wrong, the same text for every product it concerns: problems
    // are grouped by it ("an amount with decimals, which JPY does not take").
    std::string Rule;
    // The product, as its name; empty for a setting or a file.
    std::string Product;
    // What the product has, shown beside its name ("19.95").
    std::string Detail;

    bool IsError() const { return Severity == TSeverity::Error; }
    // The problem as one line: "\"Mug\" (19.95): an amount with ...".
    std::string Line() const;
};

// What the rules need of a certificate file.
struct TCertificateFacts {
    std::string CommonName;
    std::time_t NotAfter = 0;
};

// Where the pages are made: which site they post to, and the two
// certificates as the folder holds them (nothing for one that cannot be
// read: the encryption tool says why).
struct TRuleContext {
    bool Sandbox = false;
    std::optional<TCertificateFacts> SellerCert;
    std::optional<TCertificateFacts> PayPalCert;
    std::time_t Now = 0;

    // DODEDIZ_SANDBOX, my-pubcert.pem and paypal_cert_pem.txt of `folder`
    // ("" for the current one), and the time now.
    static TRuleContext OfFolder(const std::string& folder = "");
};

// The certificate of a PEM or DER file, or nothing.
std::optional<TCertificateFacts> ReadCertificateFacts(const std::string& fileName);

// The job's settings and its first `count` products against PayPal's
// rules for a Buy Now button: errors where PayPal would refuse the page,
// warnings where it may go wrong. Settings first, then the products in
// their order.
std::vector<TRuleProblem> CheckJobForPayPal(const TProject& job, int count, const TRuleContext& context);

// The problems for a message box, each rule once with the first products
// it concerns and how many more ("an amount with decimals, which JPY does
// not take: "Mug" (19.95), "Cup" (9.99) and 12 more"), the lines separated
// by carriage returns; empty when there are none.
std::string RuleProblemLines(const std::vector<TRuleProblem>& problems);

} // namespace dodediz
