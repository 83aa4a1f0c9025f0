#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dodediz::jobcli {

// A subcommand's arguments: the options it knows ("--replace" as a flag,
// "--folder DIR" or "--folder=DIR" with a value) and the names between
// them. "--" ends the options; any other word starting with "-" (but "-"
// itself) is an unknown option. Wrong usage throws EUsageError.
class TCommandArgs {
public:
    TCommandArgs(const std::vector<std::string>& args, const std::set<std::string>& flags,
        const std::set<std::string>& valueOptions = {});

    bool Has(const std::string& flag) const { return FFlagsSeen.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& option) const;
    // Fails unless there are between `least` and `most` names.
    const std::vector<std::string>& Names(std::size_t least, std::size_t most) const;

private:
    std::set<std::string> FFlagsSeen;
    std::vector<std::pair<std::string, std::string>> FValues;
    std::vector<std::string> FNames;
};

} // namespace dodediz::jobcli
