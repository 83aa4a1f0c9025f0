#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz::encrypt {

// Writes the page through a temporary file in the same folder and a rename,
// so a reader sees the old page or the new one, never a half page, and a
// failed write leaves no page behind. A link at the page's name is refused,
// never written through. Fails with EDodedizError naming the file and the
// cause. Unlike the job file it is not flushed to the disk: that costs more
// than making the page, and the window rewrites every page right after the
// batch anyway.
void WritePageFile(const std::string& fileName, std::string_view bytes);

// The same for a page handed over in pieces: `produce` calls its argument
// with each piece in turn.
using TPagePieceWriter = std::function<void(std::string_view)>;
void WritePageFile(const std::string& fileName, const std::function<void(const TPagePieceWriter&)>& produce);

// The first of `inputs` that names the same file as the page, compared by
// what the files are (device and inode), so links, hard links, "./x" and
// ".." are seen through; nothing when the page is none of them.
std::optional<std::string> InputFileAtPage(const std::string& page, const std::vector<std::string>& inputs);

// Removes a page left from an earlier run, so that it cannot pass for this
// run's page; but only a page this run could have replaced (a regular file,
// writable, in a folder where a new page can be made) and never one of
// `inputs`. Anything else is left as it is. Never throws.
void RemoveOldPage(const std::string& page, const std::vector<std::string>& inputs) noexcept;

} // namespace dodediz::encrypt
