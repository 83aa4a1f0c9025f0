#pragma once

#include <string>
#include <vector>

namespace dodediz {

// The program's command line as UTF-8 text, the program's name first. On
// Windows it is read from the system's UTF-16 command line, so that names
// outside the ANSI code page arrive as typed; elsewhere it is argv.
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace dodediz
