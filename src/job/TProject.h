#pragma once

#include "job/TJobSettings.h"
#include "job/TProduct.h"

#include <memory>
#include <string>
#include <vector>

namespace dodediz {

class IJobWindow;

// A product taken out of a job: its former position (-1 when it was not in
// the job) and the product itself, now owned by the caller.
struct TRemovedProduct {
    int Index = -1;
    std::unique_ptr<TProduct> Product;
};

// The job: the PayPal settings shared by every button and the ordered list
// of products it owns.
class TProject {
public:
    TProject() = default;
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;
    ~TProject();

    // Appends the product and takes ownership; returns its position.
    int AddProduct(std::unique_ptr<TProduct> product);
    // Takes out the first entry holding this very object (by identity).
    TRemovedProduct RemoveProduct(const TProduct* product);
    // Takes out the entry at the position and hands it to the caller.
    std::unique_ptr<TProduct> DeleteProduct(int index);
    int ProductCount() const { return static_cast<int>(FProducts.size()); }
    TProduct& GetProduct(int index);
    const TProduct& GetProduct(int index) const;
    // Destroys every product, from the last position to the first.
    void ClearProducts();
    // Empties the window's product list, then the products; settings stay.
    void ClearAll(IJobWindow& window);

    // Job file: the settings pass between the window and the job only here.
    bool SaveToFile(const std::string& fileName, IJobWindow& window);
    void LoadFromFile(const std::string& fileName, IJobWindow& window);

    const std::string& GetPayPalUsername() const { return FSettings.PayPalUsername; }
    void SetPayPalUsername(std::string value) { FSettings.PayPalUsername = std::move(value); }
    const std::string& GetCertId() const { return FSettings.CertId; }
    void SetCertId(std::string value) { FSettings.CertId = std::move(value); }
    const std::string& GetLocation() const { return FSettings.Location; }
    void SetLocation(std::string value) { FSettings.Location = std::move(value); }
    bool GetShipping() const { return FSettings.Shipping; }
    void SetShipping(bool value) { FSettings.Shipping = value; }
    const std::string& GetCurrency() const { return FSettings.Currency; }
    void SetCurrency(std::string value) { FSettings.Currency = std::move(value); }
    const std::string& GetReturnUrl() const { return FSettings.ReturnUrl; }
    void SetReturnUrl(std::string value) { FSettings.ReturnUrl = std::move(value); }
    const std::string& GetCancelUrl() const { return FSettings.CancelUrl; }
    void SetCancelUrl(std::string value) { FSettings.CancelUrl = std::move(value); }

    const TJobSettings& GetSettings() const { return FSettings; }

    // A job of its own with the same settings and copies of the products,
    // for work that goes on while this one may change.
    std::unique_ptr<TProject> Copy() const;

private:
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<TProduct>> FProducts;
    TJobSettings FSettings;
};

} // namespace dodediz
