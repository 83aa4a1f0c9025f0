/*
 * Turns a file error into the user's message, choosing by the file's role first: the error number
 * decides for the batch file, the failed stage for a document. The message is returned, not
 * thrown, which leaves raising it to the caller.
 */
#include "platform/FileErrorMessage.h"

#include <cerrno>

namespace dodediz {

namespace {

EDodedizError BatchFileMessage(const EFileError& error)
{
    if (IsDiskFull(error.GetSystemError()))
        return EDodedizError("Disk Full");
    switch (error.GetSystemError()) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:
    case EINVAL:
    case ENXIO:
        return EDodedizError("Access denied");
    // An error number of 0 lands here too, so the reason is shown as it was given.
    default:
        return EDodedizError(error.Reason());
    }
}

} // namespace

EDodedizError FileErrorMessage(const EFileError& error, TFileRole role)
{
    if (role == TFileRole::BatchFile)
        return BatchFileMessage(error);
    switch (error.GetStage()) {
    case TFileStage::Open:
        return EDodedizError::Format("Unable to open file \"%s\"", error.GetFileName());
    case TFileStage::Create:
        if (!error.KeptAs().empty())
            return EDodedizError("Unable to create file \"" + error.GetFileName() + "\": its old content is kept in \""
                + error.KeptAs() + "\"");
        return EDodedizError::Format("Unable to create file \"%s\"", error.GetFileName());
    case TFileStage::Read:
        return EDodedizError("Stream read error");
    case TFileStage::Write:
        // Leaves for the return below the switch, which also covers a value outside the
        // enumeration.
        break;
    }
    return EDodedizError("Stream write error");
}

} // namespace dodediz
