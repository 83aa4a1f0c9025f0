#pragma once

#include <stdexcept>
#include <string>

namespace dodediz::jobcli {

// Wrong usage of a subcommand: the dispatcher prints the text with the
// subcommand's usage line and exits with ExitUsage.
class EUsageError : public std::runtime_error {
public:
    explicit EUsageError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

} // namespace dodediz::jobcli
