#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dodediz {

// Which step of a file operation failed. Each caller turns it into its own
// message (the job file says "Unable to create file", the batch file
// "Access denied").
enum class TFileStage {
    // The file cannot be opened for reading: missing, not readable, or not a
    // regular file (a folder, FIFO, device, socket, or a link where links
    // are refused).
    Open,
    // Opened, but its bytes could not all be read, or it is too large.
    Read,
    // The file cannot be created or replaced: no such folder, the name of a
    // folder or of something other than a regular file, a read-only file or
    // folder, a name the system refuses.
    Create,
    // Fewer bytes could be written or made durable than the text holds
    // (disk full, quota, input/output error).
    Write,
};

// Raised by the platform's file layer. A failed write leaves the old file as
// it was.
class EFileError : public std::runtime_error {
public:
    EFileError(
        TFileStage stage, std::string_view fileName, int systemError, std::string reason, std::string keptAs = {});

    TFileStage GetStage() const { return FStage; }
    // Longer names are cut to this many bytes and "..." in the error.
    static constexpr std::size_t MaxNameLength = 64 * 1024;

    // The name as the caller gave it (cut as above).
    const std::string& GetFileName() const { return FFileName; }
    // The errno value behind the failure (0 when there was none).
    int GetSystemError() const { return FSystemError; }
    // Why, in words: the system's text for the errno value, or ours for what
    // the system does not refuse itself ("not a regular file").
    const std::string& Reason() const { return FReason; }
    // A replacement that failed half way and could not put the old file
    // back: the name its bytes are kept under, beside it. Empty otherwise.
    const std::string& KeptAs() const { return FKeptAs; }

private:
    TFileStage FStage;
    std::string FFileName;
    int FSystemError;
    std::string FReason;
    std::string FKeptAs;
};

// Whether an error number says that the disk, or the user's share of it,
// is full: such a failure is reported at stage Write.
bool IsDiskFull(int error);

} // namespace dodediz
