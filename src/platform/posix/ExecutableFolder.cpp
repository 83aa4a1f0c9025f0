/*
 * Reads the running program's path from /proc/self/exe and splits it at the last slash; both
 * results are empty when the link cannot be read.
 */
#include "platform/ExecutableFolder.h"

#include <climits>
#include <vector>

#include <unistd.h>

namespace dodediz {

namespace {

std::string ExecutablePath()
{
    std::vector<char> path(PATH_MAX + 1);
    // readlink adds no terminating NUL: the count it returns bounds the text.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n <= 0 ? std::string() : std::string(path.data(), static_cast<std::size_t>(n));
}

} // namespace

std::string ExecutableName()
{
    const std::string exe = ExecutablePath();
    // Without a slash, npos + 1 wraps to 0 and the whole text is kept.
    return exe.substr(exe.rfind('/') + 1);
}

std::string ExecutableFolder()
{
    const std::string exe = ExecutablePath();
    if (exe.empty())
        return {};
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

} // namespace dodediz
