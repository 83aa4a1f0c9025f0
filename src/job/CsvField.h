#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// Appends one CSV field, quoted as RFC 4180 asks where it needs it: a
// comma, a quote, a line break, or blanks at its ends (which readers that
// trim would lose).
void AppendCsvField(std::string& out, std::string_view field);

} // namespace dodediz
