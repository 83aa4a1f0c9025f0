#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace dodediz {

// A fault seam for tests: while one lives, the files given to it report to
// the file layer on its thread the reparse-point attribute and the tag
// given, as OneDrive's cloud files or a junction would, which Wine never
// makes. Nothing in the programs makes one.
class TReparseTags {
public:
    TReparseTags();
    ~TReparseTags();
    TReparseTags(const TReparseTags&) = delete;
    TReparseTags& operator=(const TReparseTags&) = delete;

    // The one living on this thread, if any.
    static TReparseTags* Active();

    // The file of that name, as it is now (its volume and index), reports
    // `tag`; a file made in its place later does not.
    void Set(const std::string& fileName, unsigned long tag);
    // The tag the file of that volume and index reports, if any.
    std::optional<unsigned long> TagOf(std::uint64_t volume, std::uint64_t index) const;

private:
    TReparseTags* FOuter;
    std::map<std::pair<std::uint64_t, std::uint64_t>, unsigned long> FTags;
};

} // namespace dodediz
