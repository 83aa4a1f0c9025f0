// Saving and loading a job: the .vjb file, through the INI store.

#include "job/AmountText.h"
#include "job/IJobWindow.h"
#include "job/JobFileText.h"
#include "job/TIniFile.h"
#include "job/TProject.h"

#include <string>

namespace dodediz {

namespace {

// Both SaveToFile and LoadFromFile name the section through this constant, so a change here would
// leave the settings of existing files unread.
constexpr const char* ProjectInfo = "Project Info";
// What loading reads when a key is missing.
constexpr const char* SettingDefault = "0";
constexpr const char* ProductDefault = "Default";

// Products are numbered from 0, so the first stands in "Product 0"; saving and loading both build
// the name here.
std::string ProductSection(long long index)
{
    return "Product " + std::to_string(index);
}

} // namespace

bool TProject::SaveToFile(const std::string& fileName, IJobWindow& window)
{
    // An empty job stops before the file is opened or a setting is taken from the window, so
    // neither the project nor an existing file changes.
    if (ProductCount() == 0)
        return false;

    // The old file is read now; the store then writes the new one once, in
    // one atomic replacement, so a failed save leaves the old file intact.
    TIniFile ini(fileName);
    ini.SetCacheUpdates(true);

    // The project takes over the controls' values first, and the lines below write what its
    // getters give; a save therefore updates the project's settings too.
    const TJobSettings shown = window.ReadSettings();
    SetPayPalUsername(shown.PayPalUsername);
    SetCertId(shown.CertId);
    SetLocation(shown.Location);
    SetShipping(shown.Shipping);
    SetCurrency(shown.Currency);
    SetReturnUrl(shown.ReturnUrl);
    SetCancelUrl(shown.CancelUrl);

    // The key holds the last index, not the count: three products give "2", and loading runs from
    // 0 through 2.
    ini.WriteValue(ProjectInfo, "TotalItems", std::to_string(ProductCount() - 1));
    ini.WriteValue(ProjectInfo, "PayPalUsername", GetPayPalUsername());
    ini.WriteValue(ProjectInfo, "cert_id", GetCertId());
    ini.WriteValue(ProjectInfo, "Location", GetLocation());
    ini.WriteValue(ProjectInfo, "shipping", BooleanToText(GetShipping()));
    ini.WriteValue(ProjectInfo, "Currency", GetCurrency());
    ini.WriteValue(ProjectInfo, "ReturnUrl", GetReturnUrl());
    ini.WriteValue(ProjectInfo, "CancelUrl", GetCancelUrl());

    const int count = ProductCount();
    for (int i = 0; i < count; ++i) {
        const TProduct& product = GetProduct(i);
        const std::string section = ProductSection(i);
        ini.WriteValue(section, "Name", product.GetName());
        ini.WriteValue(section, "Id", product.GetId());
        ini.WriteValue(section, "Amount", AmountToText(product.GetAmount()));
    }
    ini.UpdateFile();
    return true;
}

void TProject::LoadFromFile(const std::string& fileName, IJobWindow& window)
{
    // The former job goes first, since the products below are added to whatever list the project
    // holds.
    ClearAll(window);
    {
        const TIniFile ini(fileName);
        // TextToInteger throws on a damaged value before any setting is stored. The wide type lets
        // the loop counter pass 2147483647 and end; a negative value gives no products.
        const long long last = TextToInteger(ini.ReadValue(ProjectInfo, "TotalItems", SettingDefault));

        SetPayPalUsername(ini.ReadValue(ProjectInfo, "PayPalUsername", SettingDefault));
        SetCertId(ini.ReadValue(ProjectInfo, "cert_id", SettingDefault));
        SetLocation(ini.ReadValue(ProjectInfo, "Location", SettingDefault));
        SetShipping(TextToBoolean(ini.ReadValue(ProjectInfo, "shipping", SettingDefault)));
        SetCurrency(ini.ReadValue(ProjectInfo, "Currency", SettingDefault));
        SetReturnUrl(ini.ReadValue(ProjectInfo, "ReturnUrl", SettingDefault));
        SetCancelUrl(ini.ReadValue(ProjectInfo, "CancelUrl", SettingDefault));

        for (long long i = 0; i <= last; ++i) {
            const std::string section = ProductSection(i);
            std::string name = ini.ReadValue(section, "Name", ProductDefault);
            std::string id = ini.ReadValue(section, "Id", ProductDefault);
            const double amount = TextToAmount(ini.ReadValue(section, "Amount", ProductDefault));
            // The strings are moved into the product, so the list line takes its name from the
            // project, at the position AddProduct returned.
            const int position = AddProduct(std::make_unique<TProduct>(std::move(name), std::move(id), amount));
            window.AddListItem(GetProduct(position).GetName());
        }
    }
    window.ShowSettings(GetSettings());
}

} // namespace dodediz
