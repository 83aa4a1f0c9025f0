#pragma once

#include "platform/EFileError.h"
#include "platform/TDescriptor.h"

#include <string>
#include <string_view>
#ifndef _WIN32
#include <sys/types.h>
#endif

namespace dodediz {

// How a file name that is a symbolic link is treated.
enum class TLinkRule {
    // Names the user chose (a job file): the link's target is read or
    // replaced and the link stays.
    Follow,
    // Names the program forms itself in the working folder (Run.bat, the
    // pages): a link there counts as a file that cannot be opened, so
    // nothing outside the folder is read or written through it.
    Refuse,
};

struct TWriteOptions {
    TLinkRule Links = TLinkRule::Follow;
    // Flush the file to the disk before it takes the name, so that a crash
    // right after leaves the new bytes. Files that are made again at every
    // run can skip it: it costs more than writing them.
    bool Durable = true;
    // The file is for its owner's eyes only (mode 0600), new or replaced,
    // whatever bits an old one had: a file that holds a secret. On Windows
    // the folder in the profile keeps it the user's.
    bool OwnerOnly = false;
};

// Replaces a file all at once: the new bytes go to a temporary file in the
// same folder, are flushed to the disk, and the temporary then takes the
// file's name in one rename. A file that does not exist yet is written
// without a name where the file system allows it, and given its name once
// whole. A reader, a crash or a full disk never sees a
// half-written file: on any failure the old file keeps every byte.
//
// A replaced file keeps its permission bits (and, for root, its owner);
// other hard links to it keep the old bytes. A symbolic link is written
// through or refused as the options say. Failures raise EFileError with the
// stage that failed (Create or Write).
class TSafeFile {
public:
    explicit TSafeFile(std::string fileName, TWriteOptions options = {});
    ~TSafeFile(); // discards the temporary file unless committed
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // Checks that the file can be replaced and creates the temporary file.
    // Stage Create when the folder is missing, the name is a folder, a
    // refused link or something other than a regular file, or the file or
    // folder is not writable; stage Write when the disk has no room even for
    // an empty file.
    void Open();

    // Appends bytes to the temporary file. Stage Write when not all of them
    // could be written.
    void Write(std::string_view bytes);

    // Flushes the temporary file to the disk and renames it over the file.
    // Stage Write when the flush fails, Create when the rename does.
    void Commit();

    // Drops the temporary file; the old file stays as it was.
    void Discard();

private:
    // Discards the temporary file and throws; `keptAs` as EFileError has it.
    [[noreturn]] void Fail(
        TFileStage stage, int systemError, const char* reason = nullptr, const std::string& keptAs = {});
#ifdef _WIN32
    void* FHandle = nullptr; // the temporary file's handle
    bool FExists = false; // a file of that name was there at Open
#else
    void OpenTemporary(mode_t mode);
    // Gives the file made without a name its name; errno on failure.
    int NameUnnamed();
#endif

    std::string FFileName; // as the caller gave it
    TWriteOptions FOptions;
    std::string FTarget; // the file that is replaced (links followed)
    std::string FTempName;
    TDescriptor FFile;
    bool FUnnamed = false; // FFile has no name yet (O_TMPFILE)
};

// Writes the whole text to the file through a TSafeFile.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes, TWriteOptions options = {});

} // namespace dodediz
