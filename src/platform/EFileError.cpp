#include "platform/EFileError.h"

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

} // namespace

EFileError::EFileError(TFileStage stage, std::string fileName, int systemError, std::string reason)
    : std::runtime_error(std::string(StepOf(stage)) + " \"" + fileName + "\": " + reason)
    , FStage(stage)
    , FFileName(std::move(fileName))
    , FSystemError(systemError)
    , FReason(std::move(reason))
{
}

} // namespace dodediz
