/*
 * Moves products into and out of an ordered, owning list, in which taking one out shifts each
 * later position down by one. Access by position goes through CheckIndex, which throws, while
 * removal by identity reports a miss as index -1.
 */
#include "job/TProject.h"

#include "base/EDodedizError.h"
#include "job/IJobWindow.h"

namespace dodediz {

TProject::~TProject()
{
    ClearProducts();
}

std::unique_ptr<TProject> TProject::Copy() const
{
    // The copy's products are new objects, so a pointer to one of this job's products matches
    // nothing in the copy's RemoveProduct.
    auto copy = std::make_unique<TProject>();
    copy->FSettings = FSettings;
    for (const auto& product : FProducts)
        copy->FProducts.push_back(
            std::make_unique<TProduct>(product->GetName(), product->GetId(), product->GetAmount()));
    return copy;
}

int TProject::AddProduct(std::unique_ptr<TProduct> product)
{
    FProducts.push_back(std::move(product));
    return ProductCount() - 1;
}

TRemovedProduct TProject::RemoveProduct(const TProduct* product)
{
    for (std::size_t i = 0; i < FProducts.size(); ++i) {
        if (FProducts[i].get() == product) {
            // The pointer is moved out before erase, which destroys its slot. Taking B from A, B,
            // C returns index 1 and leaves C there.
            TRemovedProduct removed { static_cast<int>(i), std::move(FProducts[i]) };
            FProducts.erase(FProducts.begin() + static_cast<std::ptrdiff_t>(i));
            return removed;
        }
    }
    return {};
}

std::unique_ptr<TProduct> TProject::DeleteProduct(int index)
{
    CheckIndex(index);
    auto product = std::move(FProducts[static_cast<std::size_t>(index)]);
    FProducts.erase(FProducts.begin() + index);
    return product;
}

TProduct& TProject::GetProduct(int index)
{
    CheckIndex(index);
    return *FProducts[static_cast<std::size_t>(index)];
}

const TProduct& TProject::GetProduct(int index) const
{
    CheckIndex(index);
    return *FProducts[static_cast<std::size_t>(index)];
}

void TProject::ClearProducts()
{
    while (!FProducts.empty())
        FProducts.pop_back();
}

void TProject::ClearAll(IJobWindow& window)
{
    window.ClearListItems();
    ClearProducts();
}

void TProject::CheckIndex(int index) const
{
    // With three products 0 to 2 pass; an empty list refuses every index.
    if (index < 0 || index >= ProductCount())
        throw EDodedizError::Format("List index (%d) out of bounds", index);
}

} // namespace dodediz
