#include "TLineFiles.h"

#include "base/AsciiText.h"

#include <algorithm>
#include <array>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace dodediz::batch {

namespace {

// Deeper chains fail to open with ELOOP anyway.
constexpr int MaxLinks = 40;

std::string FileKey(const struct stat& st)
{
    return "I" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string EntryKey(const struct stat& folder, std::string_view name)
{
    return "E" + std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + "/" + FoldedAsciiCase(name);
}

bool Contains(const std::vector<std::string>& keys, const std::string& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool SharesKey(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return std::any_of(a.begin(), a.end(), [&b](const std::string& key) { return Contains(b, key); });
}

} // namespace

TLineFiles TLineFiles::OfToolLine(const std::vector<std::string>& args)
{
    TLineFiles files;
    if (args.size() != 6)
        return files;
    TFolderStats folders;
    for (int i : { 1, 2, 3 })
        files.AddName(args[static_cast<std::size_t>(i)], false, folders);
    files.AddName(args[5], true, folders);
    return files;
}

bool TLineFiles::TFolderStats::Stat(const std::string& folder, struct stat& st)
{
    // The names of one line mostly share their folder (the working one):
    // it is looked up once for them all.
    for (const auto& [name, known] : FKnown) {
        if (name == folder) {
            st = known;
            return true;
        }
    }
    if (stat(folder.c_str(), &st) != 0)
        return false;
    FKnown.emplace_back(folder, st);
    return true;
}

void TLineFiles::AddName(const std::string& name, bool writes, TFolderStats& folders)
{
    auto& keys = writes ? FWrites : FReads;
    std::string path = name;
    for (int hop = 0; hop <= MaxLinks && !path.empty(); ++hop) {
        const auto slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);

        // The entries of the folder's own path: a page written at one of
        // them changes what the rest of the path means.
        std::string at = path.front() == '/' ? "/" : ".";
        std::size_t start = 0;
        struct stat st { };
        while (slash != std::string::npos && start < slash) {
            std::size_t end = std::min(path.find('/', start), slash);
            if (end > start) {
                if (!folders.Stat(at, st))
                    return;
                keys.push_back(EntryKey(st, std::string_view(path).substr(start, end - start)));
                at += "/" + path.substr(start, end - start);
            }
            start = end + 1;
        }

        if (!folders.Stat(folder, st))
            return;
        keys.push_back(EntryKey(st, last));
        if (writes)
            FWrittenNames.push_back(FoldedAsciiCase(last));
        if (lstat(path.c_str(), &st) != 0)
            return;
        if (!S_ISLNK(st.st_mode)) {
            keys.push_back(FileKey(st));
            return;
        }
        std::array<char, PATH_MAX> target {};
        const ssize_t size = readlink(path.c_str(), target.data(), target.size());
        if (size <= 0 || static_cast<std::size_t>(size) >= target.size())
            return;
        const std::string_view next(target.data(), static_cast<std::size_t>(size));
        if (next.front() == '/') {
            path = next;
        } else {
            path = folder;
            path.append("/").append(next);
        }
    }
}

bool TLineFiles::ConflictsWith(const TLineFiles& other) const
{
    return SharesKey(FWrites, other.FWrites) || SharesKey(FWrites, other.FReads) || SharesKey(other.FWrites, FReads);
}

bool TLineFiles::MayWriteProgram(std::string_view command) const
{
    const auto slash = command.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? command : command.substr(slash + 1);
    const std::string whole = FoldedAsciiCase(last);
    std::string shortened = whole;
    for (std::string_view extension : { ".exe", ".com" }) {
        if (whole.size() > extension.size() && whole.ends_with(extension))
            shortened.resize(whole.size() - extension.size());
    }
    return Contains(FWrittenNames, whole) || Contains(FWrittenNames, shortened);
}

} // namespace dodediz::batch
