/*
 * Supplies a TInterpreterStarter as the default batch starter; the caller owns it.
 */
#include "platform/DefaultBatchStarter.h"

#include "platform/posix/TInterpreterStarter.h"

namespace dodediz {

std::unique_ptr<IBatchStarter> MakeDefaultBatchStarter()
{
    return std::make_unique<TInterpreterStarter>();
}

} // namespace dodediz
