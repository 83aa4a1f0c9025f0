/*
 * Copies the arguments, program name included, into strings of their own.
 */
#include "platform/ProgramArguments.h"

namespace dodediz {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace dodediz
