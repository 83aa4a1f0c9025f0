#include "platform/ProcessHardening.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace dodediz {

namespace {

struct THeld {
    std::mutex Lock;
    std::map<std::string, std::string> Values;
};

THeld& Held()
{
    static THeld held;
    return held;
}

void RemoveVariable(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
#else
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called first in main, before any thread starts
    ::unsetenv(name);
#endif
}

// Takes the variable into the process; with `remove`, out of the
// environment too. Its lock held.
void Take(THeld& held, const char* name, bool remove)
{
    if (const char* value = std::getenv(name)) {
        held.Values[name] = value;
        if (remove)
            RemoveVariable(name);
    }
}

} // namespace

void HardenProcess(
    std::initializer_list<const char*> secretVariables, std::initializer_list<const char*> batchVariables)
{
#ifdef _WIN32
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
#else
    const rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
    // A TLS library that honours it would write the session keys out.
    RemoveVariable("SSLKEYLOGFILE");
    THeld& held = Held();
    const std::lock_guard<std::mutex> lock(held.Lock);
    for (const char* name : secretVariables)
        Take(held, name, true);
#ifdef _WIN32
    constexpr bool removeBatchVariables = false;
#else
    constexpr bool removeBatchVariables = true;
#endif
    for (const char* name : batchVariables)
        Take(held, name, removeBatchVariables);
}

std::optional<std::string> SecretVariable(const char* name)
{
    {
        THeld& held = Held();
        const std::lock_guard<std::mutex> lock(held.Lock);
        if (const auto it = held.Values.find(name); it != held.Values.end())
            return it->second;
    }
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

} // namespace dodediz
