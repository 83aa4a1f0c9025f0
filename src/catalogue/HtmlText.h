#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// Text made safe for HTML and SVG text and double-quoted attributes: &, <,
// >, " and ' escaped, control characters and the bidirectional overrides
// (which could turn what follows around on the screen) made blanks. Text
// that is not UTF-8 is read as windows-1252, as the window shows it.
std::string HtmlEscaped(std::string_view text);

} // namespace dodediz
