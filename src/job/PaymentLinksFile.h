#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

// One product's PayPal Payment Link as the links file keeps it: what the
// link sells (the product's id, name, amount and currency, as PayPal holds
// them) and PayPal's resource id, the link's address and its status.
struct TPaymentLinkRow {
    std::string ProductId;
    std::string Name;
    std::string Amount; // PayPal's `value` text, such as "19.95"
    std::string Currency;
    std::string ResourceId;
    std::string PaymentLink;
    std::string Status; // PayPal's ("ACTIVE"), or "DELETED" for a link gone
    // How many times a link was made for this product before this one: part
    // of the request id of the next create, so that a link gone is never
    // "made" again by PayPal's answer to an earlier request. Empty: 0.
    std::string Attempt;

    bool operator==(const TPaymentLinkRow&) const = default;
};

// The status of a row that keeps a product's attempts once its link is gone.
constexpr const char* DeletedLinkStatus = "DELETED";

// The links file of a working folder: written by `dodediz-job links`, read
// by the encryption tool for the pages' link buttons.
constexpr const char* PaymentLinksFileName = "payment-links.csv";

// The file's text: a header naming the eight columns, one row a link, CRLF
// line ends, fields quoted where they need it (RFC 4180).
std::string PaymentLinksText(const std::vector<TPaymentLinkRow>& rows);

// The rows of such a text. The file may have been edited by hand: columns
// are found by the header's names, in any order, and the attempt column
// may be missing (a file of an earlier version); a text that is not such a
// file fails with EDodedizError "NAME:LINE: reason".
std::vector<TPaymentLinkRow> ReadPaymentLinks(std::string_view bytes, const std::string& fileName);

// The file in the folder ("" for the current one), read through the file
// layer: never through a link, never blocking, at most 64 MiB. Fails with
// EDodedizError when it cannot be read or is damaged.
std::vector<TPaymentLinkRow> ReadPaymentLinksFile(const std::string& folder);

// Whether the folder has a links file (a regular file, not a link).
bool HasPaymentLinksFile(const std::string& folder);

// Whether the address may be put in a page as a link: PayPal's own form of
// a Payment Link, https://www.paypal.com/ncp/payment/CODE (or the
// sandbox's host), CODE its letters and digits and nothing before or after;
// or the same form on the scheme, host and port of the server that
// DODEDIZ_PAYPAL_API_URL names. A file edited by hand can then neither put
// script or markup into a page nor send a buyer to another host.
bool IsUsableLinkAddress(std::string_view address);

// Whether the row sells exactly this (see MatchingLink).
bool LinkMatches(const TPaymentLinkRow& row, std::string_view productId, std::string_view name, std::string_view amount,
    std::string_view currency);

// The row that sells exactly this: the same product id, name and currency,
// and an amount of the same value ("20" and "20.00" are one amount), an
// active link and an address a page can use; nullptr when there is none.
const TPaymentLinkRow* MatchingLink(const std::vector<TPaymentLinkRow>& rows, std::string_view productId,
    std::string_view name, std::string_view amount, std::string_view currency);

} // namespace dodediz
