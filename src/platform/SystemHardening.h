#pragma once

namespace dodediz {

// The system's own steps of HardenProcess (ProcessHardening.h), in the
// folder of each system.

// No core dump, no debugger of another process, no crash box; libraries
// from the program's folder and the system's only, where the system
// chooses them.
void HardenSystem();

// Takes a variable out of the process's environment, for the C library and
// for the system alike.
void RemoveEnvironmentVariable(const char* name);

// Whether the variables a program hands to the batch itself stay in its
// environment: the shell's command interpreter runs the batch with it.
extern const bool BatchReadsEnvironment;

} // namespace dodediz
