/*
 * Writes a finished page in one atomic step and rethrows a file error as the tool's own error.
 */
#include "PageFile.h"

#include "base/EDodedizError.h"
#include "platform/FileAccess.h"

namespace dodediz::encrypt {

void WritePageFile(const std::string& fileName, std::string_view bytes)
{
    try {
        WriteFileAtomically(fileName, bytes, { TLinkRule::Refuse, false });
    } catch (const EFileError& error) {
        // Failures at other stages than Create are reported as write failures.
        const char* what = error.GetStage() == TFileStage::Create ? "Unable to create file" : "Unable to write file";
        throw EDodedizError(std::string(what) + " \"" + fileName + "\": " + error.Reason());
    }
}

} // namespace dodediz::encrypt
