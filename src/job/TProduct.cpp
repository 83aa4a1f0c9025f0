#include "job/TProduct.h"

#include "generate/PaymentCommandLine.h"

namespace dodediz {

TProduct::TProduct(std::string name, std::string id, double amount)
    : FName(std::move(name))
    , FId(std::move(id))
    , FAmount(amount)
{
}

std::string TProduct::BuildCommandLine(const TProject& job) const
{
    return dodediz::BuildCommandLine(*this, job);
}

} // namespace dodediz
