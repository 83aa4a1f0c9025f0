#pragma once

#include <initializer_list>
#include <optional>
#include <string>

namespace dodediz {

// What every program that may hold a secret does first: no core dump and
// no debugger of another process takes its memory, no TLS key log is
// written, no crash box offers a dump (Windows), libraries are loaded from
// the system's folders only (Windows), and the environment variables
// named are taken into the process and removed from its environment, so
// that no program it starts (the batch, a browser) inherits them.
void HardenProcess(std::initializer_list<const char*> secretVariables);

// The value of a variable HardenProcess took, or else of the environment;
// nothing when it is not set.
std::optional<std::string> SecretVariable(const char* name);

} // namespace dodediz
