#include "FakeJobWindow.h"

namespace dodediz::test {

void FakeJobWindow::ShowSettings(const TJobSettings& settings)
{
    // The list selects its first entry equal to the currency, or none.
    Settings = settings;
    const int selected = FindCurrency(settings.Currency);
    Settings.Currency = selected < 0 ? std::string() : std::string(JobCurrencies[static_cast<std::size_t>(selected)]);
}

} // namespace dodediz::test
