#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace dodediz::batch {

// The files one line of our encryption tool reads (the two certificates and
// the key) and writes (the page), by what they are rather than by how the
// line spells them. Each name gives keys for:
// - every folder entry its path passes through: the folder (device and
//   inode) with the name in it, ASCII case ignored (coarser than the file
//   system, never finer), including each link of a chain and its target;
// - the file it ends at, when there is one (device and inode).
// Two lines touch the same file exactly when they share a key, whatever
// links, "..", "./" or letter case the names use. On this system a
// backslash is an ordinary character of a name.
class TLineFiles {
public:
    TLineFiles() = default;

    // The files of the tool's line `args` (the program name first), looked
    // up now. A line of another shape is refused by the tool before it
    // touches any file: it has none.
    static TLineFiles OfToolLine(const std::vector<std::string>& args);

    // Whether one of the two lines writes a file the other reads or writes.
    bool ConflictsWith(const TLineFiles& other) const;

    // Whether the page may land in a folder entry whose name the program
    // lookup could pick for `command` (its last part, ASCII case ignored,
    // also without ".exe" or ".com").
    bool MayWriteProgram(std::string_view command) const;

private:
    // The folders looked up for one line, each once.
    class TFolderStats {
    public:
        bool Stat(const std::string& folder, struct stat& st);

    private:
        std::vector<std::pair<std::string, struct stat>> FKnown;
    };

    void AddName(const std::string& name, bool writes, TFolderStats& folders);

    std::vector<std::string> FReads;
    std::vector<std::string> FWrites;
    std::vector<std::string> FWrittenNames; // folded last parts of the page's entries
};

} // namespace dodediz::batch
