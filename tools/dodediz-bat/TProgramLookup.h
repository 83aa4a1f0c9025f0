#pragma once

#include "TFolderListings.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace dodediz::batch {

// Finds the program that a batch line names, the way the Windows command
// interpreter would on a file system that ignores letter case:
// - a name with a slash or a backslash is a path (relative to the working
//   directory unless it starts with '/'); only its folder is looked in;
// - any other name is looked for in the working directory, then in the
//   interpreter's own folder (where our encryption tool is installed), then
//   in each folder of PATH;
// - in each folder the name matches without regard to ASCII letter case,
//   and a name ending in ".exe" or ".com" also matches the same name
//   without that extension, so "Dodediz.exe" finds our tool "dodediz". The
//   whole name is tried before the shortened one in each folder, and the
//   folder order comes first: a "Dodediz.exe" in the working directory wins
//   over "dodediz" beside the interpreter;
// - only regular files with execute permission count.
// Folder listings are kept between calls and follow the folders' changes
// (TFolderListings), so a batch of many lines costs little more than one.
class TProgramLookup {
public:
    // `workingDir` is the folder searched first ("." for the current one),
    // `ownDir` the interpreter's folder (empty: none) and `searchPath` a
    // PATH value (folders separated by ':'; empty entries are skipped, as
    // the working directory is searched anyway).
    TProgramLookup(std::string workingDir, std::string ownDir, const std::string& searchPath);

    // The lookup of the running interpreter: the current directory, the
    // folder of /proc/self/exe and the PATH environment variable.
    static TProgramLookup FromProcess();

    // A program found: the path to start and the file's identity.
    struct TProgram {
        std::string Path; // empty when nothing matches
        dev_t Device = 0;
        ino_t Inode = 0;
    };
    TProgram FindProgram(const std::string& name) const;

    // The path to start for `name`, or empty when nothing matches.
    std::string Find(const std::string& name) const { return FindProgram(name).Path; }

private:
    TProgram FindInFolder(const std::string& folder, const std::string& name) const;

    std::unique_ptr<TFolderListings> FListings = std::make_unique<TFolderListings>();
    std::string FWorkingDir;
    std::vector<std::string> FFolders; // in search order, the working directory first
};

} // namespace dodediz::batch
