#pragma once

#include <string>

namespace dodediz {

// A line of Run.bat, which calls our tool ("Dodediz.exe ARGUMENTS"), in the
// bytes that the command interpreter of this system reads as the line's
// text. Our interpreter reads the bytes as they are. Windows' cmd.exe reads
// a batch file in the console's code page (the OEM one, 437 or 850 in
// Western Europe, 932 in Japan), not in UTF-8 nor in the ANSI code page job
// files are kept in: the line's text, UTF-8 (or ANSI where it is not
// UTF-8), is written in that code page as it is when the code page carries
// every character of it, and otherwise with the characters it lacks
// escaped for the tool (BatchEscapes.h). No character is ever replaced by
// another.
std::string BatchLineBytes(std::string line);

#ifdef _WIN32
// The same for a console of the given code page.
std::string BatchLineBytes(std::string line, unsigned codePage);
#endif

} // namespace dodediz
