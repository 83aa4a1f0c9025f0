#pragma once

#include "job/TJobSettings.h"

#include <set>
#include <string>

namespace dodediz::jobcli {

class TCommandArgs;

// The options that set a job's settings, as `set` and `import` take them:
// --business, --cert-id, --location, --shipping yes|no, --currency (one of
// the window's seven), --return and --cancel.
const std::set<std::string>& SettingOptions();

// Puts the settings the options name into `settings` and returns their
// names; a value of more than one line, a --shipping other than yes or no
// and a currency the window does not offer throw EUsageError.
std::string ApplySettingOptions(const TCommandArgs& args, TJobSettings& settings);

// The options' lines for a command's help, a literal that the help texts
// are joined with.
#define DODEDIZ_SETTING_OPTIONS_HELP                                                                                   \
    "  --business X        the PayPal username: your account's e-mail address or\n"                                    \
    "                      merchant id\n"                                                                              \
    "  --cert-id X         the Cert ID PayPal shows for your uploaded certificate\n"                                   \
    "  --location X        the country or locale code of PayPal's pages (US, en_US)\n"                                 \
    "  --shipping yes|no   whether PayPal asks the buyer for a shipping address\n"                                     \
    "  --currency X        one of USD, EUR, AUD, GBP, CAD, HKD, JPY\n"                                                 \
    "  --return URL        where PayPal sends the buyer after paying\n"                                                \
    "  --cancel URL        where PayPal sends a buyer who cancels\n"

} // namespace dodediz::jobcli
