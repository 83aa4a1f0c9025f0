#pragma once

#include "JobCommand.h"

#include <span>
#include <string_view>

namespace dodediz::jobcli {

// Every subcommand, in the order dodediz-job --help lists them.
std::span<const TJobCommand* const> JobCommands();

// The subcommand of that name, or nullptr.
const TJobCommand* FindJobCommand(std::string_view name);

} // namespace dodediz::jobcli
