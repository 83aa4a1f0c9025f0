/*
 * Sets the process-wide error mode and DLL search path, and removes variables from the
 * environment.
 */
#include "platform/SystemHardening.h"

#include <cstdlib>

#include <windows.h>

namespace dodediz {

const bool BatchReadsEnvironment = true;

void HardenSystem()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // A library loaded by its bare name is then looked for in the program's folder and System32,
    // not in the working folder or PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void RemoveEnvironmentVariable(const char* name)
{
    // The C runtime keeps its own copy of the environment, which getenv reads; an empty value
    // removes the variable there.
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
}

} // namespace dodediz
