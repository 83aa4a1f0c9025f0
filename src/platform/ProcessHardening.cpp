#include "platform/ProcessHardening.h"

#include "platform/SystemHardening.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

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

// Takes the variable into the process; with `remove`, out of the
// environment too. Its lock held.
void Take(THeld& held, const char* name, bool remove)
{
    if (const char* value = std::getenv(name)) {
        held.Values[name] = value;
        if (remove)
            RemoveEnvironmentVariable(name);
    }
}

} // namespace

void HardenProcess(
    std::initializer_list<const char*> secretVariables, std::initializer_list<const char*> batchVariables)
{
    HardenSystem();
    // A TLS library that honours it would write the session keys out.
    RemoveEnvironmentVariable("SSLKEYLOGFILE");
    THeld& held = Held();
    const std::lock_guard<std::mutex> lock(held.Lock);
    for (const char* name : secretVariables)
        Take(held, name, true);
    for (const char* name : batchVariables)
        Take(held, name, !BatchReadsEnvironment);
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
