/*
 * Maps the command line's setting options onto the fields of TJobSettings through one table.
 * SettingOptions gives the parser the names to accept, and ApplySettingOptions walks the same
 * table to check and store the values, so a plain text setting needs just one new row.
 */
#include "SettingOptions.h"

#include "EUsageError.h"
#include "TCommandArgs.h"

#include <array>

namespace dodediz::jobcli {

namespace {

// Each option and the setting it names in messages.
struct TSettingOption {
    const char* Option;
    const char* Name;
    std::string TJobSettings::*Text; // nullptr: shipping
};

// The table's order, not the command line's, decides the order of the returned names: "--currency
// EUR --business x" gives "business, currency".
constexpr std::array<TSettingOption, 7> Options { {
    { "--business", "business", &TJobSettings::PayPalUsername },
    { "--cert-id", "cert_id", &TJobSettings::CertId },
    { "--location", "location", &TJobSettings::Location },
    { "--shipping", "shipping", nullptr },
    { "--currency", "currency", &TJobSettings::Currency },
    { "--return", "return", &TJobSettings::ReturnUrl },
    { "--cancel", "cancel", &TJobSettings::CancelUrl },
} };

std::string CurrencyList()
{
    std::string list;
    for (std::string_view currency : JobCurrencies)
        list.append(list.empty() ? "" : ", ").append(currency);
    return list;
}

} // namespace

const std::set<std::string>& SettingOptions()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const TSettingOption& option : Options)
            all.insert(option.Option);
        return all;
    }();
    return names;
}

// Stores values one by one as it checks them, so an exception can leave earlier ones already
// changed. Callers should pass a copy they can drop.
std::string ApplySettingOptions(const TCommandArgs& args, TJobSettings& settings)
{
    std::string changed;
    for (const TSettingOption& option : Options) {
        // An option that is absent leaves its setting alone; one given with an empty value does
        // not, and empties a text setting.
        const std::optional<std::string> value = args.Value(option.Option);
        if (!value)
            continue;
        // A job file keeps a setting on one line.
        if (value->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            throw EUsageError(std::string("the value of ") + option.Option + " must be one line");
        // Tested first, because the null member pointer of the shipping row must not be used in
        // the last branch.
        if (!option.Text) {
            if (*value != "yes" && *value != "no")
                throw EUsageError("--shipping takes yes or no");
            settings.Shipping = *value == "yes";
        } else if (option.Text == &TJobSettings::Currency) {
            const int currency = FindCurrency(*value);
            if (currency < 0)
                throw EUsageError("--currency takes one of " + CurrencyList());
            // Stores the table's own spelling at the index found, rather than the text that was
            // typed.
            settings.Currency = JobCurrencies[static_cast<std::size_t>(currency)];
        } else {
            settings.*option.Text = *value;
        }
        changed.append(changed.empty() ? "" : ", ").append(option.Name);
    }
    return changed;
}

} // namespace dodediz::jobcli
