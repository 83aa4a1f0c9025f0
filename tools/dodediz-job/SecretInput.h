#pragma once

#include <iosfwd>
#include <string>

namespace dodediz::jobcli {

// One line of standard input (at most 4 KiB), without its line end. With
// `echo` false and a terminal on standard input, what is typed is not
// shown; the terminal is put back as it was, whatever happens. `prompt`
// goes to `err` first when standard input is a terminal. Fails with
// EDodedizError at the end of the input before a line.
std::string ReadInputLine(std::ostream& err, const std::string& prompt, bool echo);

// Whether standard input is a terminal.
bool InputIsTerminal();

} // namespace dodediz::jobcli
