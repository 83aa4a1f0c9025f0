#pragma once

#include "base/EDodedizError.h"
#include "platform/EFileError.h"

namespace dodediz {

// What the file was to the user.
enum class TFileRole {
    // A job file or a page.
    Document,
    // Run.bat.
    BatchFile,
};

// The message the user sees when a file operation failed. For a document:
// "Unable to open file "NAME"" (stage Open), "Unable to create file "NAME""
// (Create; with where the old file's bytes are kept, when a replacement
// failing half way could not put it back), "Stream read error" (Read),
// "Stream write error" (Write). For
// the batch file: "Access denied" when it may not be written (a read-only
// file or folder, or a link, FIFO or folder at its name), "Disk Full", or
// the system's reason.
EDodedizError FileErrorMessage(const EFileError& error, TFileRole role = TFileRole::Document);

} // namespace dodediz
