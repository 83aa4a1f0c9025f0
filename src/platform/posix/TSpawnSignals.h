#pragma once

#include <spawn.h>

namespace dodediz {

// The attributes for posix_spawn that start a program with every signal's
// default action and none blocked, whatever our own process was given:
// an ignored SIGCHLD or a blocked SIGTERM survive exec, and a program
// started with them could not wait for its own children or be stopped.
class TSpawnSignals {
public:
    TSpawnSignals();
    ~TSpawnSignals();
    TSpawnSignals(const TSpawnSignals&) = delete;
    TSpawnSignals& operator=(const TSpawnSignals&) = delete;

    const posix_spawnattr_t* Get() const { return &FAttributes; }

private:
    posix_spawnattr_t FAttributes {};
};

} // namespace dodediz
