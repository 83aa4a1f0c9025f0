#include "platform/SystemHardening.h"

#include <cstdlib>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace dodediz {

// Our interpreter is handed them apart from its environment.
const bool BatchReadsEnvironment = false;

void HardenSystem()
{
    const rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void RemoveEnvironmentVariable(const char* name)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called first in main, before any thread starts
    ::unsetenv(name);
}

} // namespace dodediz
