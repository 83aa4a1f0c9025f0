/*
 * Chains the living objects of a thread through tActive and FOuter, so they must end in reverse
 * order, on the thread that made them.
 */
#include "platform/TWriteFailure.h"

#include <algorithm>

namespace dodediz {

namespace {

thread_local TWriteFailure* tActive = nullptr;

} // namespace

TWriteFailure::TWriteFailure(std::uint64_t room, int error)
    : FOuter(tActive)
    , FRoom(room)
    , FError(error)
{
    tActive = this;
}

TWriteFailure::~TWriteFailure()
{
    tActive = FOuter;
}

TWriteFailure* TWriteFailure::Active()
{
    return tActive;
}

std::size_t TWriteFailure::Allowed(std::size_t wanted) const
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, FRoom));
}

void TWriteFailure::Wrote(std::size_t count)
{
    // Clamped, as the unsigned room would wrap: room 5, count 8 leaves 0.
    FRoom -= std::min<std::uint64_t>(count, FRoom);
}

} // namespace dodediz
