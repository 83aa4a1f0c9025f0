#include "TProgramLookup.h"

#include "base/AsciiText.h"
#include "platform/ExecutableFolder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace dodediz::batch {

namespace {

// Whether `path` is a program to start, and its identity.
bool IsProgramFile(const std::string& path, TProgramLookup::TProgram& program)
{
    struct stat st { };
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0
        || access(path.c_str(), X_OK) != 0)
        return false;
    program = { path, st.st_dev, st.st_ino };
    return true;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names that a command name matches in one folder, in order: itself,
// then itself without ".exe" or ".com".
std::vector<std::string> NameForms(const std::string& name)
{
    std::vector<std::string> forms { name };
    static const std::array<std::string, 2> extensions { ".exe", ".com" };
    for (const auto& extension : extensions) {
        if (name.size() > extension.size()
            && SameIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
            forms.push_back(name.substr(0, name.size() - extension.size()));
            break;
        }
    }
    return forms;
}

} // namespace

TProgramLookup::TProgramLookup(std::string workingDir, std::string ownDir, const std::string& searchPath)
    : FWorkingDir(std::move(workingDir))
{
    FFolders.push_back(FWorkingDir);
    if (!ownDir.empty())
        FFolders.push_back(std::move(ownDir));
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        if (end > start)
            FFolders.push_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
}

TProgramLookup TProgramLookup::FromProcess()
{
    const char* path = std::getenv("PATH");
    return TProgramLookup(".", ExecutableFolder(), path ? path : "");
}

TProgramLookup::TProgram TProgramLookup::FindInFolder(const std::string& folder, const std::string& name) const
{
    TProgram program;
    if (name.empty() || name == "." || name == "..")
        return program;
    auto forms = NameForms(name);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        bool listed = true;
        auto found = FListings->Matching(folder, forms[i], listed);
        if (!listed) {
            // A folder that may be searched but not read: only the name as
            // written can be tried.
            if (i == 0 && IsProgramFile(Join(folder, name), program))
                return program;
            continue;
        }
        // Several spellings of one name can live side by side here: the
        // exact one first, then the others in byte order, so the choice
        // does not depend on the order of the folder listing.
        std::sort(found.begin(), found.end());
        auto exact = std::find(found.begin(), found.end(), forms[i]);
        if (exact != found.end())
            std::rotate(found.begin(), exact, exact + 1);
        for (const auto& candidate : found) {
            if (IsProgramFile(Join(folder, candidate), program))
                return program;
        }
    }
    return {};
}

TProgramLookup::TProgram TProgramLookup::FindProgram(const std::string& name) const
{
    FListings->Refresh();
    if (name.find_first_of("/\\") != std::string::npos) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        auto slash = path.rfind('/');
        std::string folder = path.substr(0, slash + 1);
        std::string base = path.substr(slash + 1);
        if (folder.front() != '/')
            folder = Join(FWorkingDir, folder);
        return FindInFolder(folder, base);
    }
    for (const auto& folder : FFolders) {
        TProgram found = FindInFolder(folder, name);
        if (!found.Path.empty())
            return found;
    }
    return {};
}

} // namespace dodediz::batch
