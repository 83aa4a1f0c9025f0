/*
 * Prepares spawn attributes with an empty signal mask and a full set of signals to reset; without
 * the two flags posix_spawn would ignore both sets.
 */
#include "platform/posix/TSpawnSignals.h"

#include <csignal>

namespace dodediz {

TSpawnSignals::TSpawnSignals()
{
    posix_spawnattr_init(&FAttributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&FAttributes, &none);
    posix_spawnattr_setsigdefault(&FAttributes, &all);
    posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

TSpawnSignals::~TSpawnSignals()
{
    posix_spawnattr_destroy(&FAttributes);
}

} // namespace dodediz
