/*
 * Sorts a command's arguments into plain names, flags and options with values, and throws
 * EUsageError for an option the command did not declare. The constructor does all the parsing in
 * one pass; how many names are allowed is checked only when the command calls Names.
 */
#include "TCommandArgs.h"

#include "EUsageError.h"

namespace dodediz::jobcli {

TCommandArgs::TCommandArgs(
    const std::vector<std::string>& args, const std::set<std::string>& flags, const std::set<std::string>& valueOptions)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as a name, and so does everything after "--", which allows a file name
        // that starts with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            FNames.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--folder=out" splits into "--folder" and "out". Without an equals sign, find gives npos
        // and substr returns the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (valueOptions.count(name)) {
            if (equals != std::string::npos) {
                FValues.emplace_back(name, arg.substr(equals + 1));
            } else {
                if (i + 1 == args.size())
                    throw EUsageError("option " + name + " needs a value");
                // Takes the next argument as it stands, even one starting with a dash, and steps
                // over it.
                FValues.emplace_back(name, args[++i]);
            }
            continue;
        }
        // Compares the whole argument, so a flag with a value, such as "--prune=yes", is unknown.
        if (flags.count(arg)) {
            FFlagsSeen.insert(arg);
            continue;
        }
        throw EUsageError("unknown option " + arg);
    }
}

std::optional<std::string> TCommandArgs::Value(const std::string& option) const
{
    std::optional<std::string> value;
    // The last one given counts.
    for (const auto& [name, text] : FValues) {
        if (name == option)
            value = text;
    }
    return value;
}

const std::vector<std::string>& TCommandArgs::Names(std::size_t least, std::size_t most) const
{
    if (FNames.size() < least)
        throw EUsageError("missing argument");
    if (FNames.size() > most)
        throw EUsageError("too many arguments");
    return FNames;
}

} // namespace dodediz::jobcli
