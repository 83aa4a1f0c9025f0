#pragma once

#include <optional>
#include <string>

#include <windows.h>

namespace dodediz {

// What a file's reparse point means to the file layer. Only a name
// surrogate (a symbolic link, a junction) leads to another file and counts
// as a link; every other reparse point (OneDrive's cloud files, which
// Windows puts Documents among, deduplicated files) belongs to the file
// itself, which is read and written as any other.
struct TReparse {
    bool Point = false; // the file carries a reparse point
    unsigned long Tag = 0; // and its tag
    bool IsLink() const;
};

// The reparse point of an open file, whose information is `info`.
TReparse ReparseOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);

// The reparse point of the name itself (a link is not followed); nothing
// when there is no such file or it cannot be asked.
std::optional<TReparse> ReparseOfName(const std::wstring& name);

} // namespace dodediz
