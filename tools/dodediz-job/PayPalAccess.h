#pragma once

#include "links/PayPalEnvironment.h"

#include <memory>
#include <string>

namespace dodediz {
class ISecretStore;
}

namespace dodediz::jobcli {

// The system's secret store as the command line uses it: an unlock prompt
// of the desktop's only when `mayPrompt` (someone is at the terminal).
std::unique_ptr<ISecretStore> CommandLineSecretStore(bool mayPrompt);

// The environment login and logout work on: the sandbox with --sandbox,
// else as links decides it for the current folder.
TPayPalEnvironment LoginEnvironment(bool sandboxOption);

// "PayPal's live site", "PayPal's sandbox".
std::string EnvironmentText(TPayPalEnvironment environment);

} // namespace dodediz::jobcli
