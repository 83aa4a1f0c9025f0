#include "CommandTable.h"

namespace dodediz::jobcli {

namespace {

// A new subcommand: its TJobCommand in a file of its own, declared in
// JobCommand.h, and one line here.
constexpr const TJobCommand* Commands[] = {
    &ShowCommand,
    &ImportCommand,
    &SetCommand,
    &ExportCommand,
    &CheckCommand,
    &GenerateCommand,
    &LinksCommand,
    &CatalogueCommand,
    &LoginCommand,
    &LogoutCommand,
};

} // namespace

std::span<const TJobCommand* const> JobCommands()
{
    return Commands;
}

const TJobCommand* FindJobCommand(std::string_view name)
{
    for (const TJobCommand* command : Commands) {
        if (name == command->Name)
            return command;
    }
    return nullptr;
}

} // namespace dodediz::jobcli
