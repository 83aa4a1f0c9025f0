#pragma once

#include <stdexcept>
#include <string>

namespace dodediz {

// Why a file could not be written. Each caller turns it into its own
// message (the job file says "Unable to create file", a page may say
// "Access denied").
enum class TFileWriteStage {
    // The file cannot be created or replaced: no such folder, the name of a
    // folder, a read-only file or folder, a name the system refuses.
    Create,
    // Fewer bytes could be written or made durable than the text holds
    // (disk full, quota, input/output error).
    Write,
};

// Raised by the platform's file writers. The old file is left as it was.
class EFileWriteError : public std::runtime_error {
public:
    EFileWriteError(TFileWriteStage stage, std::string fileName, int systemError, const std::string& what)
        : std::runtime_error(what)
        , FStage(stage)
        , FFileName(std::move(fileName))
        , FSystemError(systemError)
    {
    }

    TFileWriteStage GetStage() const { return FStage; }
    // The name as the caller gave it.
    const std::string& GetFileName() const { return FFileName; }
    // The errno value behind the failure (0 when there was none).
    int GetSystemError() const { return FSystemError; }

private:
    TFileWriteStage FStage;
    std::string FFileName;
    int FSystemError;
};

} // namespace dodediz
