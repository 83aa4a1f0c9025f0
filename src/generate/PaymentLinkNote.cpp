/*
 * Counts the products for which the working folder's links file has no matching Payment Link, and
 * words that for the user. Each product is looked up by id among the rows, then compared in full
 * by LinkMatches.
 */
#include "generate/PaymentLinkNote.h"

#include "generate/PaymentCommandLine.h"

#include "job/AmountText.h"
#include "job/PaymentLinksFile.h"
#include "job/TProject.h"

#include <exception>
#include <unordered_map>

namespace dodediz {

std::string PaymentLinkNote(const TProject& job, int count, const std::string& hint)
{
    if (!HasPaymentLinksFile(""))
        return {};
    std::vector<TPaymentLinkRow> rows;
    try {
        rows = ReadPaymentLinksFile("");
    } catch (const std::exception& error) {
        // A file that cannot be read becomes the note itself, so the caller gets text and not this
        // exception.
        return std::string(error.what()) + ": no page carries a Pay with PayPal link";
    }
    // Several links may share a product id, hence the multimap. It points into `rows`, which must
    // stay as it is from here on.
    std::unordered_multimap<std::string, const TPaymentLinkRow*> byProduct;
    for (const TPaymentLinkRow& row : rows)
        byProduct.emplace(row.ProductId, &row);
    // The line's variables, as the batch line writes them.
    const std::string& currency = job.GetSettings().Currency;
    int missing = 0;
    for (int i = 0; i < count && i < job.ProductCount(); ++i) {
        const TProduct& product = job.GetProduct(i);
        const std::string amount = AmountToText(product.GetAmount());
        // Id and name are normalised as for the button, so a stray blank at an end does not hide a
        // match.
        const std::string id = ButtonValue(product.GetId());
        const std::string name = ButtonValue(product.GetName());
        bool found = false;
        const auto [begin, end] = byProduct.equal_range(id);
        for (auto it = begin; it != end && !found; ++it)
            found = LinkMatches(*it->second, id, name, amount, currency);
        missing += found ? 0 : 1;
    }
    if (missing == 0)
        return {};
    return missing == 1 ? "1 product has no Payment Link that matches it: " + hint
                        : std::to_string(missing) + " products have no Payment Link that matches them: " + hint;
}

} // namespace dodediz
