#pragma once

#include "platform/EFileWriteError.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace dodediz {

// Replaces a file all at once: the new bytes go to a temporary file in the
// same folder, are flushed to the disk, and the temporary then takes the
// file's name in one rename. A reader, a crash or a full disk never sees a
// half-written file: on any failure the old file keeps every byte.
//
// A symbolic link is written through (its target is replaced, the link
// stays), and a replaced file keeps its permission bits (and, for root, its
// owner). Failures raise EFileWriteError with the stage that failed.
class TSafeFile {
public:
    explicit TSafeFile(std::string fileName);
    ~TSafeFile(); // discards the temporary file unless committed
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // Checks that the file can be replaced and creates the temporary file.
    // Stage Create when the folder is missing, the name is a folder or
    // something other than a plain file, or the file or folder is not
    // writable; stage Write when the disk has no room even for an empty file.
    void Open();
    bool IsOpen() const { return FFd >= 0; }

    // Appends bytes to the temporary file. Stage Write when not all of them
    // could be written.
    void Write(std::string_view bytes);

    // Flushes the temporary file to the disk and renames it over the file.
    // Stage Write when the flush fails, Create when the rename does.
    void Commit();

    // Drops the temporary file; the old file stays as it was.
    void Discard();

    const std::string& GetFileName() const { return FFileName; }

private:
    [[noreturn]] void Fail(TFileWriteStage stage, int systemError, const char* step);

    std::string FFileName; // as the caller gave it
    std::string FTarget; // the file that is replaced (links followed)
    std::string FTempName;
    int FFd = -1;
};

// Writes the whole text to the file through a TSafeFile.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes);

} // namespace dodediz
