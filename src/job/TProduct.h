/*
 * Holds one product's name, id and amount, each readable and replaceable on its own with no check
 * of the value.
 */
#pragma once

#include <string>

namespace dodediz {

// One product for which a payment button is made.
class TProduct {
public:
    TProduct(std::string name, std::string id, double amount);
    virtual ~TProduct() = default;

    // The reference shows later SetName changes and must not outlive the product.
    const std::string& GetName() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    const std::string& GetId() const { return FId; }
    void SetId(std::string id) { FId = std::move(id); }
    double GetAmount() const { return FAmount; }
    void SetAmount(double amount) { FAmount = amount; }

private:
    std::string FName;
    std::string FId;
    double FAmount;
};

} // namespace dodediz
