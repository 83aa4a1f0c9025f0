#pragma once

#include "job/PaymentLinksFile.h"
#include "platform/FileAccess.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dodediz::encrypt {

// The working folder's payment-links.csv, read again only when the file
// changes (its identity, size or times), as the key files are. May be
// called from several threads at once.
class TPaymentLinksCache {
public:
    struct TLinks {
        std::vector<TPaymentLinkRow> Rows;
        std::unordered_multimap<std::string, std::size_t> ByProduct; // product id -> row
        std::string Error; // why the file could not be read; then no rows
    };

    // The links of the current folder's file; nullptr when there is none.
    std::shared_ptr<const TLinks> Current();

    // The row selling exactly what the line's variables sell, or nullptr.
    static const TPaymentLinkRow* Find(const TLinks& links, std::string_view productId, std::string_view name,
        std::string_view amount, std::string_view currency);

private:
    std::mutex FMutex;
    std::optional<TFileStamp> FStamp;
    std::shared_ptr<const TLinks> FLinks;
};

} // namespace dodediz::encrypt
