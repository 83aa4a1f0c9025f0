#pragma once

#include "job/TJobSettings.h"

#include <string>

namespace dodediz {
class TProject;
}

namespace dodediz::test {

// Settings PayPal takes, for the tests whose jobs are about something else:
// their final box then holds no problem with PayPal's rules.
TJobSettings SellableSettings();
void GiveSellableSettings(TProject& job);
// A job file of those settings and no products, to load as a seller does.
std::string SellableSettingsJobFile();

} // namespace dodediz::test
