/*
 * Keeps one parsed copy of the links file and hands it out as a shared pointer to const, so a
 * caller's rows stay put when another thread loads a newer file. Find then looks up the product id
 * in the index and compares the rows under it in full.
 */
#include "TPaymentLinksCache.h"

#include "base/EDodedizError.h"

namespace dodediz::encrypt {

std::shared_ptr<const TPaymentLinksCache::TLinks> TPaymentLinksCache::Current()
{
    const std::optional<TFileStamp> stamp = StampOfFile(PaymentLinksFileName, TLinkRule::Refuse);
    std::lock_guard lock(FMutex);
    if (!stamp) {
        FStamp.reset();
        FLinks.reset();
        return nullptr;
    }
    if (FLinks && FStamp && FStamp->SameContent(*stamp))
        return FLinks;
    auto links = std::make_shared<TLinks>();
    try {
        links->Rows = ReadPaymentLinksFile("");
        for (std::size_t i = 0; i < links->Rows.size(); ++i)
            links->ByProduct.emplace(links->Rows[i].ProductId, i);
    } catch (const std::exception& error) {
        links->Rows.clear();
        // The failure is kept like a good result: the file is not tried again until its stamp
        // changes.
        links->Error = error.what();
    }
    FStamp = stamp;
    FLinks = std::move(links);
    return FLinks;
}

// The returned row lies inside links, so the caller must hold links while using it.
const TPaymentLinkRow* TPaymentLinksCache::Find(const TLinks& links, std::string_view productId, std::string_view name,
    std::string_view amount, std::string_view currency)
{
    const auto [begin, end] = links.ByProduct.equal_range(std::string(productId));
    for (auto it = begin; it != end; ++it) {
        const TPaymentLinkRow& row = links.Rows[it->second];
        if (LinkMatches(row, productId, name, amount, currency))
            return &row;
    }
    return nullptr;
}

} // namespace dodediz::encrypt
