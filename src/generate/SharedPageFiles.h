#pragma once

#include <string>
#include <vector>

namespace dodediz {

class TProject;

// A page file that more than one product of a job makes: each product's
// line writes it again, so only the last one's button is in it.
struct TSharedPage {
    std::string FileName;
    int Products = 0;

    bool operator==(const TSharedPage&) const = default;
};

// The pages the first `count` products of the job make more than once, in
// the order their first product comes in the list.
std::vector<TSharedPage> FindSharedPages(const TProject& job, int count);

// One line per shared page for the run's final box, the lines separated by
// carriage returns; empty when no page is shared. Names of megabytes are cut.
std::string SharedPageLines(const std::vector<TSharedPage>& pages);

} // namespace dodediz
