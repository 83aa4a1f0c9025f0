#pragma once

#include <string>

namespace dodediz {

// A line of Run.bat in the bytes that the command interpreter of this
// system reads as the line's text. Our interpreter reads the bytes as they
// are. Windows' cmd.exe reads a batch file in the console's code page (the
// OEM one, 437 or 850 in Western Europe), not in UTF-8 nor in the ANSI code
// page job files are kept in: the line's text, UTF-8 (or ANSI where it is
// not UTF-8), is written in that code page, and a character it lacks
// becomes "?", which no file name holds, so that product's page fails
// plainly instead of being made under another name.
std::string BatchLineBytes(std::string line);

} // namespace dodediz
