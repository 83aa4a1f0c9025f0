/*
 * Chooses the starter at compile time, so a build includes and creates only the class for its own
 * system.
 */
#include "platform/DefaultBatchStarter.h"

#ifdef _WIN32
#include "platform/TShellBatchStarter.h"
#else
#include "platform/TInterpreterStarter.h"
#endif

namespace dodediz {

std::unique_ptr<IBatchStarter> MakeDefaultBatchStarter()
{
#ifdef _WIN32
    return std::make_unique<TShellBatchStarter>();
#else
    return std::make_unique<TInterpreterStarter>();
#endif
}

} // namespace dodediz
