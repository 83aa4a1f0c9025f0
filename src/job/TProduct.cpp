/*
 * Moves both texts into the new product and stores the amount as given.
 */
#include "job/TProduct.h"

namespace dodediz {

TProduct::TProduct(std::string name, std::string id, double amount)
    : FName(std::move(name))
    , FId(std::move(id))
    , FAmount(amount)
{
}

} // namespace dodediz
