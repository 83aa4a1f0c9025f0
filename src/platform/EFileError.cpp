#include "platform/EFileError.h"

#include <cerrno>
#include <string_view>

namespace dodediz {

namespace {

const char* StepOf(TFileStage stage)
{
    switch (stage) {
    case TFileStage::Open:
        return "cannot open";
    case TFileStage::Read:
        return "cannot read";
    case TFileStage::Create:
        return "cannot create";
    case TFileStage::Write:
        return "cannot write";
    }
    return "cannot use";
}

// A name of megabytes (a value from a job file) is cut: nobody reads that
// far, and copying it would cost more than the failed operation.
std::string Shortened(std::string_view name, std::size_t maxLength)
{
    if (name.size() <= maxLength)
        return std::string(name);
    return std::string(name.substr(0, maxLength)) + "...";
}

} // namespace

EFileError::EFileError(
    TFileStage stage, std::string_view fileName, int systemError, std::string reason, std::string keptAs)
    : std::runtime_error(std::string(StepOf(stage)) + " \"" + Shortened(fileName, 1000) + "\": " + reason)
    , FStage(stage)
    , FFileName(Shortened(fileName, MaxNameLength))
    , FSystemError(systemError)
    , FReason(std::move(reason))
    , FKeptAs(std::move(keptAs))
{
}

bool IsDiskFull(int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

} // namespace dodediz
