/*
 * Finds page files that several products would write and words a warning for each. FindSharedPages
 * groups products by the result of PageFileName, so different names can meet: "A/B" and "A:B" both
 * give "A B.htm".
 */
#include "generate/SharedPageFiles.h"

#include "base/Utf8Text.h"
#include "generate/PaymentCommandLine.h"
#include "job/TProject.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace dodediz {

std::vector<TSharedPage> FindSharedPages(const TProject& job, int count)
{
    struct TMade {
        int First = 0; // the first product that makes the page
        int Products = 0;
    };
    std::unordered_map<std::string, TMade> made;
    made.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // `count` is not cut to the list here, so the caller must keep it within the job's products.
    for (int i = 0; i < count; ++i) {
        // try_emplace leaves an existing entry alone, so First stays at the earliest product while
        // Products grows.
        auto& page = made.try_emplace(PageFileName(job.GetProduct(i)), TMade { i, 0 }).first->second;
        ++page.Products;
    }
    std::vector<std::pair<int, TSharedPage>> shared;
    for (auto& [fileName, page] : made) {
        if (page.Products > 1)
            shared.push_back({ page.First, { fileName, page.Products } });
    }
    // The hash map has no useful order; sorting by First restores the list's. Ties cannot occur,
    // since each product makes one page.
    std::sort(shared.begin(), shared.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TSharedPage> pages;
    pages.reserve(shared.size());
    for (auto& [first, page] : shared)
        pages.push_back(std::move(page));
    return pages;
}

std::string SharedPageLines(const std::vector<TSharedPage>& pages)
{
    // A name of megabytes would fill the box: its start tells which page.
    constexpr std::size_t MaxShownBytes = 200;
    std::string lines;
    for (const TSharedPage& page : pages) {
        if (!lines.empty())
            lines.push_back('\r');
        const std::string_view shown = Utf8Prefix(page.FileName, MaxShownBytes);
        // The dots mark a name that was cut.
        lines.append("\"").append(shown).append(shown.size() < page.FileName.size() ? "...\"" : "\"");
        lines.append(" was made by ").append(std::to_string(page.Products));
        lines.append(" products: only the last one's button is in it.");
    }
    return lines;
}

} // namespace dodediz
