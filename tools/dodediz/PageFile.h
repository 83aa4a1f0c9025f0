#pragma once

#include <string>
#include <string_view>

namespace dodediz::encrypt {

// Writes the page through a temporary file in the same folder and a rename,
// so a reader sees the old page or the new one, never a half page, and a
// failed write leaves no page behind. A link at the page's name is refused,
// never written through. Fails with EDodedizError naming the file and the
// cause. Unlike the job file it is not flushed to the disk: that costs more
// than making the page, and the window rewrites every page right after the
// batch anyway.
void WritePageFile(const std::string& fileName, std::string_view bytes);

} // namespace dodediz::encrypt
