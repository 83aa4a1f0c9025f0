#pragma once

#include <string>
#include <string_view>

namespace dodediz {

// Paths as this system writes them: Windows takes '\' and '/' between a
// folder and a name, other systems '/' alone.
#ifdef _WIN32
constexpr std::string_view PathSeparators = "/\\";
constexpr char PathSeparator = '\\';
#else
constexpr std::string_view PathSeparators = "/";
constexpr char PathSeparator = '/';
#endif

// The folder a path names its file in ("." for a bare name, the root for a
// file at the root), and the file's own name.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// Eight random lower-case letters and digits: unique in a folder whether or
// not its file system tells letter case apart.
std::string RandomSuffix();

// A hidden temporary file's name beside `target`, in the same folder so
// that a rename moves it in: ".NAME.SUFFIX" + `ending`, the name cut so
// that the whole stays within the system's limit.
std::string TemporaryNameBeside(const std::string& target, std::string_view ending);

} // namespace dodediz
