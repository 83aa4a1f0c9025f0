/*
 * Hands the caller a new TShellBatchStarter to own, behind the IBatchStarter interface.
 */
#include "platform/DefaultBatchStarter.h"

#include "platform/windows/TShellBatchStarter.h"

namespace dodediz {

std::unique_ptr<IBatchStarter> MakeDefaultBatchStarter()
{
    return std::make_unique<TShellBatchStarter>();
}

} // namespace dodediz
