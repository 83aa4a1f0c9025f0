#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dodediz::encrypt {

// What the Buy Now page shows and posts; views that must outlive the page's
// making.
struct TButtonPageContent {
    std::string_view ItemName; // shown as the title; bytes as the seller typed them
    std::string_view Encrypted; // the PEM text posted as `encrypted`; empty: no Buy Now button
    bool Sandbox = false; // post to PayPal's test site instead of the live one
    // The product's PayPal Payment Link, shown above the button as a "Pay
    // with PayPal" link; empty: none. Must be IsUsableLinkAddress.
    std::string_view PaymentLink;
};

extern const char* const PayPalLiveAction;
extern const char* const PayPalSandboxAction;

// A small HTML5 page in UTF-8 with one form posting `cmd=_s-xclick` and the
// encrypted button data, a "Pay with PayPal" link above it when the product
// has a Payment Link, or that link alone. Attributes use double quotes only and shown text
// has its apostrophes escaped, so the page survives the window turning
// every apostrophe into a blank.
std::string BuildButtonPage(const TButtonPageContent& content);

// The same page handed to `write` piece by piece, so that a page around a
// value of megabytes is never held whole: the title is made once and
// handed over twice, the encrypted text is handed over as it is.
void WriteButtonPage(const TButtonPageContent& content, const std::function<void(std::string_view)>& write);

// The text as UTF-8: kept when it is UTF-8 already, read as windows-1252
// otherwise. Control characters become blanks.
std::string ShownText(std::string_view text);

// Escapes &, <, >, " and ' for text and attribute values.
std::string HtmlEscape(std::string_view text);

} // namespace dodediz::encrypt
