#pragma once

#include <string>
#include <string_view>

namespace dodediz::encrypt {

// Writes the whole file through a temporary file in the same folder and a
// rename, so a reader sees the old file or the new one, never a half page,
// and a failed write leaves no page behind. Fails with EDodedizError
// naming the file and the cause. Unlike the job file's writer it does not
// wait for the disk: that costs more than making the page, and the window
// rewrites every page right after the batch anyway.
void WritePageFile(const std::string& fileName, std::string_view bytes);

// Removes a regular file of that name, if there is one; other kinds of
// file and failures are left alone. Returns whether a file was removed.
bool RemoveRegularFile(const std::string& fileName);

} // namespace dodediz::encrypt
