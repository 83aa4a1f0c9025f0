#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// Names in messages come from batch files and command lines: control
// characters (codes 0 to 31 and 127) are shown as \xHH so that they cannot
// upset the terminal or split a message line. Every other byte stands for
// itself.
std::string PrintableText(std::string_view text);

} // namespace dodediz
