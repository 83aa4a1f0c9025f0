#pragma once

#include <initializer_list>
#include <optional>
#include <string>

namespace dodediz {

// The passphrase of the seller's key. Only the encryption tool needs it:
// the programs that start the batch hold it and hand it to the batch
// interpreter, which hands it to the tool's lines alone
// (TChildEnvironment).
constexpr const char* KeyPassphraseVariable = "DODEDIZ_KEY_PASSPHRASE";

// What every program that may hold a secret does first: no core dump and
// no debugger of another process takes its memory, no TLS key log is
// written, no crash box offers a dump (Windows), libraries are loaded from
// the program's own folder and the system's only (Windows), and the
// environment variables named in `secretVariables` are taken into the
// process and removed from its environment, so that no program it starts
// (the batch, a browser) inherits them. Those of `batchVariables` are taken
// in too and, on POSIX systems, removed alike: a program hands them to the
// batch itself. On Windows they stay in the environment, as the shell's
// command interpreter runs the batch with it (and so hands them to every
// program of the batch).
void HardenProcess(
    std::initializer_list<const char*> secretVariables, std::initializer_list<const char*> batchVariables = {});

// The value of a variable HardenProcess took, or else of the environment;
// nothing when it is not set.
std::optional<std::string> SecretVariable(const char* name);

} // namespace dodediz
