#include "platform/BatchText.h"

namespace dodediz {

// Our interpreter reads the line's bytes as they are.
std::string BatchLineBytes(std::string line)
{
    return line;
}

} // namespace dodediz
