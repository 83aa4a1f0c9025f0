/*
 * Splits paths at their last separator and builds temporary names from the parts. It works on the
 * text alone: no name is looked up or created on disk.
 */
#include "platform/FileNames.h"

#include <random>

namespace dodediz {

namespace {

// Room left in a file name for a temporary file's additions.
constexpr std::size_t MaxBaseInTempName = 200;

} // namespace

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of(PathSeparators);
    if (slash == std::string::npos)
        return ".";
    // A separator at the start is kept: "/a" gives "/", while "dir/a" gives "dir".
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const auto slash = path.find_last_of(PathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread seeds its own generator once, so no lock is needed.
    thread_local std::mt19937 generator { std::random_device {}() };
    // sizeof counts the closing zero: 37 for 36 characters, so the last index is 35.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(letters) - 2);
    std::string suffix(8, 'x');
    for (auto& c : suffix)
        c = letters[pick(generator)];
    return suffix;
}

std::string TemporaryNameBeside(const std::string& target, std::string_view ending)
{
    std::string name = FolderOf(target);
    name.push_back(PathSeparator);
    name.push_back('.');
    // With both dots and the suffix this makes at most 210 bytes before the ending.
    name.append(BaseOf(target).substr(0, MaxBaseInTempName));
    name.push_back('.');
    name.append(RandomSuffix());
    name.append(ending);
    return name;
}

} // namespace dodediz
